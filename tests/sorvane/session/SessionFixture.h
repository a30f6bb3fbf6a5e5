#pragma once
// A library with one session over an opaque 8-bit client image and its status image (all
// Unassigned), made through the facade. The application's progress function answers
// gAnswer; tests set it and the fixture puts it back.

#include <Sorvane.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace sorvane::testing {

inline int gAnswer = 0;
inline int gReports = 0;
inline int answerApplication(std::uint8_t, int)
{
    ++gReports;
    return gAnswer;
}

struct ClientImage {
    int width;
    int height;
    std::vector<std::uint32_t> pixels;
    ClientImage(int w, int h) : width(w), height(h), pixels(std::size_t(w) * h, 0xFF000000u) {}
    void* data() { return pixels.data(); }
};

class SessionTest : public ::testing::Test {
protected:
    explicit SessionTest(int w = 100, int h = 60) : client(w, h)
    {
        SvSetApplicationProgressCallback(&answerApplication);
        gAnswer = 0;
        gReports = 0;
        library = SvInit();
        session = SvBeginSession(library, w, h, 4 * w, 1, client.data());
        status = SvNewStatusImage(library, w, h, 4 * w, 1, client.data());
    }
    ~SessionTest() override
    {
        gAnswer = 0;
        SvSetApplicationProgressCallback(nullptr);
        SvFinish(library);
    }

    std::uint8_t& byte(const SvImage* image, int row, int column)
    {
        return static_cast<std::uint8_t*>(image->data)[std::ptrdiff_t(row) * image->rowBytes + column];
    }
    std::vector<std::uint8_t> bytes(const SvImage* image)
    {
        std::vector<std::uint8_t> v;
        for (int r = 0; r < image->height; ++r)
            for (int c = 0; c < image->width; ++c)
                v.push_back(byte(image, r, c));
        return v;
    }
    unsigned undoCount(SvSession* s)
    {
        unsigned n = 999;
        EXPECT_EQ(SvNumAvailableUndo(s, &n), SvResult::Ok);
        return n;
    }
    unsigned redoCount(SvSession* s)
    {
        unsigned n = 999;
        EXPECT_EQ(SvNumAvailableRedo(s, &n), SvResult::Ok);
        return n;
    }

    ClientImage client;
    SvLibrary* library = nullptr;
    SvSession* session = nullptr;
    SvImage* status = nullptr;
};

/// A block of bytes with its record, placed at (x, y).
struct Block {
    int width;
    int height;
    std::vector<std::uint8_t> data;
    SvStatusRecord record;
    Block(int x, int y, int w, int h, std::uint8_t value)
        : width(w), height(h), data(std::size_t(w) * h, value), record{x, y, w, h, w, 0, data.data()}
    {
    }
    std::uint8_t& at(int row, int column) { return data[std::size_t(row) * width + column]; }
};

} // namespace sorvane::testing
