#pragma once

#include "io/RgbaView.h"
#include "shell/TsApp.h"

#include <memory>

class SignalClose;
class SignalEnding;
class TestScript;

/// The stand-alone program's application object. In the control-file mode (3) it reads the
/// control file and its input PNG before the window exists, offers the input image and a
/// copy of it that receives the result, and writes that copy to the control file's output
/// path after the event loop when the user applied the cut-out. SIGTERM and SIGINT end
/// the run as `SignalEnding` says. GUI thread.
class TsAppStandAlone : public TsApp {
    Q_OBJECT
public:
    explicit TsAppStandAlone(int runMode);
    ~TsAppStandAlone() override;

    /// The start-up of the application object, then (mode 3) the control file, its input
    /// image and a trial write of the output, then the main window. Raises `GasPipe::Error`
    /// or std::runtime_error with the reason when the control file or the input image cannot
    /// be read, or (after a box saying so) when the output cannot be written.
    void init(int& argc, char** argv) override;
    /// Mode 3: the input image, over the input pixels; else nullptr. The run owns it (the
    /// document uses it and leaves it to the run in modes 1 to 3).
    TsSourceImage* inputImage() override;
    /// Mode 3: the image over the copy that receives the result, owned like inputImage.
    TsSourceImage* outputImage() override;

    /// After the event loop: in mode 3, when the exit code is 0 and the output has pixels,
    /// writes it as an 8-bit RGBA PNG to the control file's output, into the folder its check
    /// held (`GasPipe::outputFolder`, never through a link swapped in since; a failed write keeps
    /// the old file). When that write fails: logged, the user is told why and offered to save
    /// the cut-out elsewhere (`offerToSaveElsewhere`), and the answer is false (the run ends
    /// with 12, the output not being where the control file wants it); true otherwise.
    bool writeOutputImage();

    /// The image formats the program needs ("jpeg", "png", "tiff") that the toolkit cannot
    /// read, in that order.
    static QStringList missingImageFormats();

private:
    void readControlFileAnswered(const QString& path);
    void readControlFile(const QString& path);
    void checkOutputWritable();
    void checkImageFormats();

    RgbaBuffer8 inputBuffer8_;
    RgbaBuffer8 outputBuffer8_;
    std::unique_ptr<TsSourceImage> inputImage_;
    std::unique_ptr<TsSourceImage> outputImage_;
    std::unique_ptr<SignalEnding> signalEnding_;
    std::unique_ptr<SignalClose> signalClose_;
    std::unique_ptr<TestScript> testScript_;
};
