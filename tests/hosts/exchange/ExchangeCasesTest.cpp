// Layers the exchange must refuse or treat specially, the 32-bit coordinates, the colour
// conversion in chunks, the title, and the failures the host is to learn of.
#include "ExchangeFixture.h"

#include "HostCmykRows.h"
#include "HostResults.h"

#include "model/TsSourceImage.h"
#include "support/LogCapture.h"

#include <new>
#include <utility>
#include <vector>

namespace exchangetest {
namespace {

using hostplugin::kResultMemoryFull;
using hostplugin::resultForCode;

// A row wider than one colour-space call takes is converted in pieces of at most 32767 pixels:
// 70000 = 32767 + 32767 + 4466. Reading and writing back must cut the row at the same places.
TEST(ExchangeConversion, WideCmykRowsConvertInCallsOf32767)
{
    LayerRecipe recipe;
    recipe.mode = kHostModeCMYK;
    recipe.width = 70000;
    recipe.height = 1;
    Exchange x(recipe, HostOptions{.bigDocument = true});
    // The flag has to be set before createImages. A width of 70000 does not fit the 16-bit
    // rectangles, so the exchange would otherwise work from a shorter one.
    x.host->bigDocument()->PluginUsing32BitCoordinates = 1;
    ASSERT_EQ(x.exchange.createImages(), 0);
    EXPECT_TRUE(x.host->complaints.empty());
    EXPECT_EQ(x.host->suites().convertCounts, (std::vector<int>{32767, 32767, 4466}));
    EXPECT_EQ(x.inputMismatches(), 0);

    // Cleared so that the counts checked next are those of the write-back alone.
    x.host->suites().convertCounts.clear();
    ASSERT_EQ(x.exchange.returnImage(), 0);
    EXPECT_EQ(x.host->suites().convertCounts, (std::vector<int>{32767, 32767, 4466}));
    EXPECT_TRUE(x.host->outputUntouched());
    // The suite is acquired once per row and direction, not once per call: one row read and one
    // row written make 2, though six convert calls were made.
    EXPECT_EQ(x.host->suites().acquires, 2);
    EXPECT_EQ(x.host->suites().held(), 0);
    EXPECT_EQ(x.host->suites().refusedConverts, 0);
}

// The 32-bit rectangles count only when the big-document record is there with its flag.
TEST(ExchangeRects, ThirtyTwoBitOnlyWithTheFlag)
{
    struct Case {
        const char* name;
        bool bigDocument;
        int flag;
        bool use32;
    };
    // The middle case matters most: a record that is present with flag 0 must be treated like no
    // record at all.
    for (const Case c : {Case{"no record", false, 0, false}, Case{"flag 0", true, 0, false},
                         Case{"flag 1", true, 1, true}}) {
        SCOPED_TRACE(c.name);
        LayerRecipe recipe;
        recipe.top = 2;
        recipe.left = 4;
        Exchange x(recipe, HostOptions{.bigDocument = c.bigDocument});
        if (c.bigDocument) {
            x.host->bigDocument()->PluginUsing32BitCoordinates = c.flag;
            // Tell the two kinds apart: the 32-bit rectangle lies elsewhere.
            x.host->bigDocument()->filterRect32 = {20, 40, 23, 45};
        }
        const HostVRect filter = x.exchange.filterRect();
        // With 16-bit coordinates, left 4 and a width of 5 give right 9. The 32-bit rectangle is
        // as wide (45 - 40 = 5) but lies elsewhere, so these values show which of the two was
        // read.
        EXPECT_EQ(filter.top, c.use32 ? 20 : 2);
        EXPECT_EQ(filter.right, c.use32 ? 45 : 9);
        // The arguments are top, left, bottom, right: the checks below expect 4 as the right edge
        // and 3 as the bottom.
        x.exchange.setMaskRect(1, 2, 3, 4);
        ASSERT_EQ(x.exchange.createImages(), 0);
        // Streamed text is evaluated only when the check fails, so front() is never called on an
        // empty list.
        EXPECT_TRUE(x.host->complaints.empty()) << x.host->complaints.front();
        EXPECT_EQ(x.exchange.depth(), 0);
        const FilterRecord& r = x.host->record();
        // The exchange fills one kind of rectangle and must leave the other alone. The kUnset
        // markers prove that nothing was written there, which a plain 0 could not.
        EXPECT_EQ(r.inRect.top, c.use32 ? testhost::kUnset16 : 2);
        EXPECT_EQ(r.maskRect.right, c.use32 ? testhost::kUnset16 : 4);
        if (c.bigDocument) {
            EXPECT_EQ(x.host->bigDocument()->outRect32.left, c.use32 ? 40 : testhost::kUnset32);
            EXPECT_EQ(x.host->bigDocument()->maskRect32.bottom, c.use32 ? 3 : testhost::kUnset32);
        }
    }
}

// Layers the exchange does not take: no images, no write-back, the host still asked with its
// own planes passed on.
TEST(ExchangeUnhandled, MakesNoImageAndLogsWhy)
{
    struct Case {
        const char* name;
        std::int16_t mode;
        int planes;
        int rowPadding;
        int misalign;
        int width;
        const char* text;
        const char* reason; // part of what the window's status bar is to say
    };
    // Three causes share this one log line, so only the reason shown to the user tells them apart.
    const char* const repacking = "Alignment or rowLength wrong: Repacking required.";
    // Padding and misalignment stop 8-bit RGB only; ExchangeModes reads 8-bit CMYK and both 16-bit
    // modes with the same defects.
    const Case cases[] = {
        {"padded RGB 8-bit", kHostModeRGB, -1, 4, 0, 5, repacking, "not packed"},
        {"misaligned RGB 8-bit", kHostModeRGB, -1, 0, 2, 5, repacking, "not packed"},
        // The 16-bit filter rectangle stops at 32767 while the rows hold the whole layer.
        {"RGB 8-bit too wide without 32-bit coordinates", kHostModeRGB, -1, 0, 0, 40000, repacking, "too large"},
        {"Lab", kHostModeLab, -1, 0, 0, 5, "Unhandled colour mode", "color mode"},
        {"grey", 1, -1, 0, 0, 5, "Unhandled colour mode", "color mode"},
        {"RGB without transparency", kHostModeRGB, 3, 0, 0, 5, "Layer without transparency (planes = 3): unhandled",
         "no transparency"},
        {"CMYK 16-bit without transparency", kHostModeCMYK64, 4, 0, 0, 5,
         "Layer without transparency (planes = 4): unhandled", "no transparency"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LayerRecipe recipe;
        recipe.mode = c.mode;
        recipe.planes = c.planes;
        recipe.rowPadding = c.rowPadding;
        recipe.misalign = c.misalign;
        recipe.width = c.width;
        Exchange x(recipe);
        // Created before createImages, since the line looked for is logged during that call.
        LogCapture log;
        // A layer that cannot be handled is not an error: the answer is 0, and NoDepth with the
        // reason text carries the news.
        ASSERT_EQ(x.exchange.createImages(), 0);
        EXPECT_EQ(log.linesWith(c.text).size(), 1u);
        EXPECT_TRUE(x.exchange.noImageReason().contains(c.reason)) << x.exchange.noImageReason().toStdString();
        EXPECT_TRUE(x.host->complaints.empty()) << x.host->complaints.front();
        EXPECT_EQ(x.host->advanceCalls, 1);
        EXPECT_EQ(x.exchange.depth(), hostplugin::HostImageExchange::NoDepth);
        EXPECT_TRUE(x.exchange.input8().empty());
        EXPECT_TRUE(x.exchange.input16().empty());
        EXPECT_FALSE(x.exchange.sourceImages("title").input);
        // Calling returnImage without an image must be harmless, so a caller need not check first.
        EXPECT_EQ(x.exchange.returnImage(), 0);
        EXPECT_TRUE(x.host->outputUntouched());
    }
}

// Filter rectangles the host's buffers cannot serve are refused before a pixel is read.
TEST(ExchangeUnhandled, RectanglesTheBuffersDoNotHoldMakeNoImage)
{
    struct Case {
        const char* name;
        int widen;   // columns added to the rectangle
        bool invert; // right before left
        const char* text;
    };
    const Case cases[] = {
        {"one column more than the rows hold", 1, false, "Host buffers do not hold the filter rectangle"},
        {"inverted", 0, true, "Empty filter rectangle: no image"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 16-bit RGB is accepted with padded rows too, so the refusal can only come from the
        // rectangle and not from the packing rule for 8-bit RGB.
        Exchange x(LayerRecipe{.mode = kHostModeRGB48});
        // A reference into the host's own record: the change must be made before createImages
        // reads it. The layer and its buffers keep their size, so the rectangle no longer matches
        // them.
        HostRect& filter = x.host->record().filterRect;
        filter.right = static_cast<std::int16_t>(filter.right + c.widen);
        if (c.invert)
            std::swap(filter.left, filter.right);
        LogCapture log;
        ASSERT_EQ(x.exchange.createImages(), 0);
        EXPECT_EQ(log.linesWith(c.text).size(), 1u);
        // Both refusals must still give the user a reason, not just a log line.
        EXPECT_TRUE(x.exchange.noImageReason().startsWith("No image: "));
        EXPECT_EQ(x.exchange.depth(), hostplugin::HostImageExchange::NoDepth);
        EXPECT_EQ(x.exchange.returnImage(), 0);
        EXPECT_TRUE(x.host->outputUntouched());
    }
}

// The host's own error code is handed back unchanged.
TEST(ExchangeFailures, AdvanceStateErrorIsTheAnswerAndMakesNoImages)
{
    Exchange x(LayerRecipe{.mode = kHostModeCMYK}, HostOptions{.advanceError = -30901});
    EXPECT_EQ(x.exchange.createImages(), -30901);
    EXPECT_EQ(x.exchange.depth(), hostplugin::HostImageExchange::NoDepth);
    // CMYK was chosen so that this check means something: its rows need the suite, and none may be
    // converted once the host has refused the data.
    EXPECT_EQ(x.host->suites().acquires, 0);
}

TEST(ExchangeFailures, OutOfMemoryForTheCmykWriteBackLeavesOutDataWhole)
{
    for (const std::int16_t mode : {kHostModeCMYK, kHostModeCMYK64}) {
        SCOPED_TRACE(mode);
        Exchange x(LayerRecipe{.mode = mode, .width = 6, .height = 4});
        ASSERT_EQ(x.exchange.createImages(), 0);
        changeOutput(x);
        // Set only after createImages, so that the reading has its memory and the write-back alone
        // runs short.
        hostplugin::setTemporaryLimitForTesting(16);
        LogCapture log;
        // The call itself still answers 0. The failure is found in error(), which a caller must
        // therefore ask as well.
        EXPECT_EQ(x.exchange.returnImage(), 0);
        // The limit does not belong to this exchange, so it is lifted before any check; the next
        // mode's reading would otherwise run under it.
        hostplugin::setTemporaryLimitForTesting(SIZE_MAX);
        EXPECT_EQ(x.exchange.error(), kResultMemoryFull);
        EXPECT_TRUE(x.host->outputUntouched());
        // Four rows of 6 pixels take one call each. A fifth entry would mean that the write-back
        // had started converting before it had its memory.
        EXPECT_EQ(x.host->suites().convertCounts.size(), 4u); // the reading's rows only
        EXPECT_EQ(log.linesWith("Returned image").size(), 0u);
        EXPECT_EQ(log.linesWith("returnImage: out of memory; the host's output is left as it was").size(), 1u);
    }
}

TEST(ExchangeFailures, FailingSuiteThrowsSuiteNotFound)
{
    struct Case {
        const char* name;
        bool failAcquire;
        int failConvertAt;
        bool duringWriteBack;
    };
    // Two short rows make two convert calls for reading and two more for writing, so 1 fails
    // during the reading and 3 during the write-back; -1 lets every call succeed.
    for (const Case c : {Case{"acquire", true, -1, false}, Case{"convert while reading", false, 1, false},
                         Case{"convert while writing", false, 3, true}}) {
        SCOPED_TRACE(c.name);
        Exchange x(LayerRecipe{.mode = kHostModeCMYK64, .width = 3, .height = 2});
        x.host->suites().failConvertAt = c.failConvertAt;
        x.host->suites().failAcquire = c.failAcquire;
        // Stays 0 when nothing is thrown, which then fails the check on -30900.
        std::int16_t result = 0;
        try {
            // In the first two cases this call throws, so the two calls after it are not reached.
            x.exchange.createImages();
            changeOutput(x);
            x.exchange.returnImage();
        } catch (std::uint32_t code) {
            result = resultForCode(code);
        }
        EXPECT_EQ(result, -30900);
        // The exception must not skip the release: a suite acquired before the failing call is
        // given back while the stack unwinds.
        EXPECT_EQ(x.host->suites().held(), 0);
        EXPECT_TRUE(x.host->outputUntouched()); // a failed write-back wrote nothing
        // A failed reading leaves no image behind, while a failed write-back keeps the 16-bit
        // images that were already made (depth 1).
        EXPECT_EQ(x.exchange.depth(), c.duringWriteBack ? 1 : hostplugin::HostImageExchange::NoDepth);
    }
}

TEST(ExchangeTitle, ReadFromTheTitleHandleWhichIsDisposedOf)
{
    Exchange x(LayerRecipe{});
    // The host's title is in a single-byte encoding, where 0xE4 is the a-umlaut that UTF-8 writes
    // as C3 A4. The hex escape ends at the i because that is no hex digit; a letter from a to f
    // there would be swallowed.
    x.host->title().title = "Portr\xe4it 7";
    EXPECT_EQ(x.exchange.documentTitle(), QString::fromUtf8("Portr\xc3\xa4it 7"));
    EXPECT_EQ(x.host->title().made, 1);
    EXPECT_EQ(x.host->title().locked, 1);
    EXPECT_EQ(x.host->title().movedHigh, 0);
    // Each handle made must be disposed of by the reader; one left over would count as live.
    EXPECT_EQ(x.host->title().live(), 0);
    EXPECT_EQ(x.host->title().otherRequests, 0);
}

TEST(ExchangeTitle, EmptyWithoutATitle)
{
    // A host can lack a title in two ways, by refusing the property or by answering with a null
    // handle, and both must read as an empty string.
    for (const bool nullHandle : {false, true}) {
        SCOPED_TRACE(nullHandle ? "property with a null handle" : "property refused");
        Exchange x(LayerRecipe{});
        x.host->title().title.reset();
        x.host->title().nullHandle = nullHandle;
        EXPECT_TRUE(x.exchange.documentTitle().isEmpty());
        EXPECT_EQ(x.host->title().live(), 0);
        EXPECT_EQ(x.host->title().otherRequests, 0);
    }
}

// The source images read the exchange's images in place: their pixels are the images'.
TEST(ExchangeSourceImages, WrapTheImagesWithoutCopying)
{
    // One mode for each depth, so both the 8-bit and the 16-bit views are covered.
    for (const std::int16_t mode : {kHostModeRGB, kHostModeCMYK64}) {
        SCOPED_TRACE(mode);
        Exchange x(LayerRecipe{.mode = mode});
        ASSERT_EQ(x.exchange.createImages(), 0);
        // Declared after x and so destroyed before it: the source images point into pixels that
        // the exchange owns.
        const hostplugin::HostSourceImages images = x.exchange.sourceImages("Layer 1");
        ASSERT_TRUE(images.input && images.output);
        EXPECT_TRUE(images.input->valid());
        EXPECT_EQ(images.output->fileName(), "Layer 1");
        if (is16(mode)) {
            // Equal addresses, not equal pixels, are what proves that nothing was copied.
            EXPECT_EQ(images.input->view16().data, x.exchange.input16().data);
            EXPECT_EQ(images.output->view16().data, x.exchange.output16().data);
            EXPECT_EQ(images.input->pixelType(), SvPixelType::Rgba32768);
        } else {
            EXPECT_EQ(images.input->view8().data, x.exchange.input8().data);
            EXPECT_EQ(images.output->view8().data, x.exchange.output8().data);
            EXPECT_EQ(images.input->depthMode(), TsSourceImage::Buffer8Pixels);
        }
    }
}

} // namespace
} // namespace exchangetest
