#pragma once

#include "HostImageExchange.h"
#include "Plugin.h"

#include <QString>

#include <cstdint>

namespace hostplugin {

/// The filter: selector dispatch, the simple selectors, the run of Start and the layer
/// exchange with the host (HostImageExchange holds the error, the depth and the four images).
class CHostPhotoshop : public FilterPlugin, public HostImageExchange {
public:
    CHostPhotoshop();
    ~CHostPhotoshop() override;

    bool About(AboutRecord* record) override;
    /// Stores the record of this call, then: 0 About, 1 Parameters, 2 Prepare, 3 Start,
    /// 4 Continue, 5 Finish, anything else nothing. Done after About and Finish.
    bool Message(std::int16_t selector, void* record) override;
    std::int16_t GetError() const override { return error(); }

    virtual void Parameters() {}
    virtual void Prepare();
    virtual void Start();
    virtual void Continue() {}
    virtual void Finish() {}
    /// The host window is hidden for the run and given back afterwards; the host calls
    /// imagesCreated once the layer has become the images.
    virtual void hideHostWindow() {}
    virtual void imagesCreated() {}
    virtual void restoreHostWindow() {}

    /// The whole application, modally, on the host's layer; answers a host error (0 when the
    /// run went through, whatever the user chose).
    std::int16_t RunSession();

    void* callRecord() const { return callRecord_; }
    bool inSession() const { return inSession_; }
    const QString& name() const { return productName_; }

private:
    void* callRecord_ = nullptr;
    QString productName_;
    bool inSession_ = false;
};

/// The filter the entry point allocates. Hiding the host's window has no counterpart for a
/// host of this platform (the plug-in cannot reach the host's top-level window), so both
/// operations only count their calls, which the tests read.
class CWinHostPhotoshop : public CHostPhotoshop {
public:
    void hideHostWindow() override;
    void restoreHostWindow() override;

    int hideCalls() const { return hideCalls_; }
    int restoreCalls() const { return restoreCalls_; }

private:
    int hideCalls_ = 0;
    int restoreCalls_ = 0;
};

} // namespace hostplugin
