#pragma once
// A rectangle in image coordinates: pixels of the source image, as doubles.

struct ImageRectF {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;

    bool operator==(const ImageRectF&) const = default;
};
