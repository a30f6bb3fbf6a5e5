#pragma once
// Turns a drop on the canvas into a file name or an image for the file handler. The main
// window makes the one receiver; the canvas reaches it through instance().

#include <QImage>
#include <QObject>
#include <QString>

class QDropEvent;
class QMimeData;

class DragDropReceiver : public QObject {
    Q_OBJECT
public:
    explicit DragDropReceiver(QObject* parent = nullptr);
    ~DragDropReceiver() override;

    /// The live receiver, or null.
    static DragDropReceiver* instance();

    /// True when a drag carrying data can be dropped here (URLs or an image).
    static bool canAccept(const QMimeData* data);

    /// Emits for the first URL when it names an existing regular local file, else for an
    /// image when there are no URLs; accepts the proposed action only then.
    void handleDrop(QDropEvent* event);

signals:
    void droppedFilename(const QString& fileName);
    void droppedImage(const QImage& image);
};
