#pragma once
// RGBA PNG files of pixel buffers written and read in bands of rows on several threads.
//
// The image data is one zlib stream as any PNG reader expects, made of bands of kBandRows
// rows: every band is a raw deflate stream of its own (Sub-filtered rows, zlib level 1)
// ended by a sync flush, the last one finished, so the bands join without one referring to
// another; the stream's check value is combined from the bands'. An ancillary private chunk
// "tsBn" before the image data lists each band's first row and its deflate bytes:
//   quint32 band count n, then n times (quint32 first row, quint32 bytes), big-endian.
// Other readers skip that chunk; readBandedPng uses it to inflate the bands side by side.

#include "io/RgbaView.h"

#include <QByteArray>
#include <QImage>

namespace bandedpng {

/// Rows a band holds (the last band may hold fewer).
constexpr int kBandRows = 256;

/// The PNG of the view (colour type RGBA, 8 or 16 bits as the channel); empty for a view that
/// is not usable or when memory runs out.
template <class Channel>
QByteArray writeBandedPng(const RgbaView<Channel>& view);

/// Reads a file written by writeBandedPng into out. False, out untouched, for anything it
/// does not take whole: no band list, another depth or layout, a filter other than None or
/// Sub, a band list or band that does not match the data, a bad check value or chunk CRC,
/// too many pixels, no memory. The caller then reads the file the ordinary way.
template <class Channel>
bool readBandedPng(const QByteArray& png, RgbaBuffer<Channel>& out);
/// The same for an 8-bit file, into a Format_ARGB32 image (straight alpha).
bool readBandedPng(const QByteArray& png, QImage* out);

} // namespace bandedpng
