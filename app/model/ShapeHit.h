#pragma once

#include <QPointF>

/// The result of a shape's hit test; copied by value.
struct ShapeHit {
    enum Kind { Nothing = 0, Handle = 1, Edge = 2, Inside = 3 };

    /// Cursor shapes as the toolkit numbers them (Qt::CursorShape).
    enum Cursor { ArrowCursor = 0, DiagonalCursorBack = 7, DiagonalCursorForward = 8,
                  MoveAllCursor = 9, BlankCursor = 10, OpenHandCursor = 17 };

    int kind = Nothing;
    int index = 0;      ///< corner or vertex (Handle), polygon segment (Edge), else 0
    QPointF point;      ///< the image point that was tested
    QPointF offset;     ///< grab offset, filled by Shape::beginDrag
    int cursor = BlankCursor;

    static ShapeHit missed(const QPointF& p) { return {Nothing, 0, p, {}, BlankCursor}; }
    static ShapeHit hit(int kind, int index, const QPointF& p, int cursor)
    {
        return {kind, index, p, {}, cursor};
    }
};
