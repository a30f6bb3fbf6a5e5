/*
 * Gathers successful calls' rectangles into one union, or sets a flag for the whole image that
 * later successes do not clear, and clips the answer to the image.
 */
#include "model/StatusChange.h"

void StatusChange::add(const SvSession* session, int code)
{
    if (code == SvResult::Failure || code == SvResult::OutOfMemoryFatal) {
        everything_ = true;
        return;
    }
    if (code == SvResult::Ok && session && session->dirtyWidth > 0 && session->dirtyHeight > 0)
        rect_ |= QRect(session->dirtyX, session->dirtyY, session->dirtyWidth, session->dirtyHeight);
}

QRect StatusChange::within(QSize size) const
{
    const QRect image(QPoint(0, 0), size);
    return everything_ ? image : rect_ & image;
}
