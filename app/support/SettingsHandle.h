#pragma once
// How the program reaches the settings: the running application's store (SettingsStore)
// while it lives, else, as in tests of single parts, a default store of the caller's own.

#include <QSettings>

#include <memory>

class SettingsHandle {
public:
    SettingsHandle();

    SettingsHandle(const SettingsHandle&) = delete;
    SettingsHandle& operator=(const SettingsHandle&) = delete;

    QSettings* operator->() const { return store_; }
    QSettings& operator*() const { return *store_; }

    /// Writes the changes now: the running store saves (checking its files first); a store of
    /// the caller's own syncs.
    void save();

private:
    std::unique_ptr<QSettings> own_;
    QSettings* store_;
};
