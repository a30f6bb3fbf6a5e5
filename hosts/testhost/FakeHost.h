#pragma once
// A host for one filter invocation over one layer: the filter record, an optional
// big-document record, the suites and the title, and an advanceState that checks what the
// plug-in asked for before it hands the layer over. No Qt. One FakeHost at a time.

#include "FakeLayer.h"
#include "FakeSuites.h"
#include "FakeTitle.h"
#include "HostInterface.h"

#include <memory>
#include <string>
#include <vector>

namespace testhost {

struct HostOptions {
    bool bigDocument = false;         ///< offer the big-document record
    std::int16_t advanceError = 0;    ///< advanceState answers this instead of the layer
    /// Make outData a new copy of the layer on every advanceState; false: copy once and hand
    /// the same buffer out again (benchmarks, which time the plug-in and not the host).
    bool freshOutput = true;
};

/// Written into every rectangle, plane and byte field the plug-in is to set, so a field it
/// leaves alone shows.
constexpr std::int16_t kUnset16 = -7;
constexpr std::int32_t kUnset32 = -7;

class FakeHost {
public:
    explicit FakeHost(const LayerRecipe& layer, HostOptions options = {});
    ~FakeHost();
    FakeHost(const FakeHost&) = delete;
    FakeHost& operator=(const FakeHost&) = delete;

    FilterRecord& record() { return record_; }
    /// Null without the big-document record.
    BigDocumentRecord* bigDocument() { return record_.bigDocumentData; }
    FakeSuites& suites() { return suites_; }
    FakeTitle& title() { return title_; }
    /// What inData shows once advanceState has run.
    const Layer& layer() const { return layer_; }
    /// What outData shows; null before advanceState.
    Layer* output() { return output_.get(); }
    /// Whether outData still holds exactly what advanceState put there (padding included).
    bool outputUntouched() const { return output_ && output_->sameBytes(layer_); }

    int advanceCalls = 0;
    /// What advanceState found wrong in the plug-in's request (it then answers -50).
    std::vector<std::string> complaints;

private:
    static FakeHost*& current();
    static std::int16_t advanceState();
    std::int16_t advance();
    void checkRects();
    void checkPlanes();

    Layer layer_;
    HostOptions options_;
    FakeSuites suites_;
    FakeTitle title_;
    BigDocumentRecord bigDocument_{};
    FilterRecord record_{};
    std::unique_ptr<Layer> output_;
};

} // namespace testhost
