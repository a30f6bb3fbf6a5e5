#pragma once
// The document as a project save found it when the user asked for it, kept by the save
// while it waits its turn behind the engine's commands.

#include <QSize>
#include <QVariantMap>
#include <QtGlobal>

#include <memory>

class TsSourceImage;

/// What only the GUI thread writes is copied when the save is asked for: the image's edge
/// finding and blend settings, the divisor, every Patch and forced edge ("imageSmeg_",
/// "imageBlendage_", "resolution_", "arrowTargetList"). The images are shares, so closing
/// the document frees nothing under the save; their pixels and the mask overlay's statuses,
/// which the engine writes while commands run, are read when the save's turn comes, after
/// every command asked for before it. A document closed in between is written as asked.
// The file itself is written from what the turn took, off the GUI thread.
struct ProjectSnapshot {
    std::shared_ptr<TsSourceImage> source;
    std::shared_ptr<TsSourceImage> working;
    QVariantMap settled;
    /// The workspace's size: the status image's when the overlay holds none.
    QSize workspaceSize;

    /// Filled at the save's turn on the GUI thread (projectfile::takeAtTurn): the source
    /// image's check value and the document map (KwModel::saveState(asked)), all that the
    /// write then serialises, on whatever thread it runs. The images' maps hold no PNG of
    /// buffer pixels (depth modes 1 and 2) yet: wholeState makes those where the file is
    /// written, so a 16-bit document is not encoded on the window's thread.
    quint16 checkValue = 0;
    QVariantMap state;

    /// The whole document map: state with the PNGs of the buffer images' pixels, encoded on
    /// the calling thread from the shared images (while no command writes them). False,
    /// out unset, when an encoder could not take the pixels (out of memory).
    bool wholeState(QVariantMap* out) const;
};
