/*
 * Binds each handle to the live store or to a QSettings it owns; save() checks which one it holds.
 */
#include "support/SettingsHandle.h"

#include "support/SettingsStore.h"

SettingsHandle::SettingsHandle() : store_(SettingsStore::live())
{
    if (!store_) {
        own_ = std::make_unique<QSettings>();
        store_ = own_.get();
    }
}

void SettingsHandle::save()
{
    if (SettingsStore* live = SettingsStore::live(); live == store_)
        live->save();
    else
        store_->sync();
}
