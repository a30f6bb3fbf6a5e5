#pragma once
// An URL opener for tests: installed while it lives, it records every address and opens none.

#include "support/UrlOpener.h"

#include <QStringList>
#include <QUrl>

class RecordingOpener : public UrlOpener {
public:
    RecordingOpener() { UrlOpener::setForTesting(this); }
    ~RecordingOpener() override { UrlOpener::setForTesting(nullptr); }
    bool open(const QUrl& url) override
    {
        opened << url.toString();
        return true;
    }
    QStringList opened;
};
