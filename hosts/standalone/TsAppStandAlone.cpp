#include "TsAppStandAlone.h"

#include "OutputRescue.h"
#include "PngInput.h"
#include "SignalClose.h"
#include "SignalEnding.h"
#include "shell/TestScript.h"
#include "shell/TsMainWindow.h"

#include "io/CutoutWriter.h"
#include "io/GasPipe.h"
#include "model/TsSourceImage.h"
#include "support/Logger.h"
#include "support/ProductName.h"
#include "support/Prompter.h"

#include <QImageReader>

#include <stdexcept>

TsAppStandAlone::TsAppStandAlone(int runMode) : TsApp(runMode) {}

// The run owns its images (the document only uses them), and the document may still read
// them while it goes: the teardown runs while images and pixels live.
TsAppStandAlone::~TsAppStandAlone()
{
    testScript_.reset();
    signalClose_.reset();
    signalEnding_.reset();
    shutDown();
}

void TsAppStandAlone::init(int& argc, char** argv)
{
    TsApp::init(argc, argv);
    checkImageFormats();
    if (runMode() == XmlControlFile)
        readControlFileAnswered(QString::fromLocal8Bit(argv[2]));
    signalEnding_ = std::make_unique<SignalEnding>(*this);
    signalClose_ = std::make_unique<SignalClose>([this] { signalEnding_->onSignal(); });
    if (signalClose_->installed())
        appLog() << "SIGTERM and SIGINT close the window";
    createMainWindow();
#ifdef TESSARO_TEST_HOOKS
    testScript_ = TestScript::fromEnvironment(mainWindow());
    // In mode 0 the window opens the first argument once the event loop runs.
    if (testScript_ && runMode() == Interactive && argc > 1)
        testScript_->followFirstOpen(mainWindow()->fileHandler());
#endif
}

// A scripted test run answers the boxes of the start itself; the window's questions stay
// the script's to answer (or to leave open).
void TsAppStandAlone::readControlFileAnswered(const QString& path)
{
#ifdef TESSARO_TEST_HOOKS
    struct Answerer {
        std::unique_ptr<Prompter> prompter = TestScript::boxAnswererFromEnvironment();
        Answerer()
        {
            if (prompter)
                Prompter::install(prompter.get());
        }
        ~Answerer()
        {
            if (prompter)
                Prompter::install(nullptr);
        }
    } answerer;
#endif
    readControlFile(path);
}

void TsAppStandAlone::readControlFile(const QString& path)
{
    GasPipe::create(path);
    if (!GasPipe::load())
        throw std::runtime_error(("Not a well-formed XML control file: " + path).toStdString());
    QString error;
    // Through the folder the check held, as the output is written: not by its path again.
    if (!readPngAs8Bit(GasPipe::inputFolder(), GasPipe::inputFileName(), GasPipe::inputImagePath(), inputBuffer8_,
                       &error))
        throw std::runtime_error(error.toStdString());
    outputBuffer8_ = inputBuffer8_;
    inputImage_ = std::make_unique<TsSourceImage>(inputBuffer8_.view(), GasPipe::inputImagePath());
    outputImage_ =
        std::make_unique<TsSourceImage>(outputBuffer8_.view(), GasPipe::outputImagePath());
    appLog() << "Control file " << logEscaped(path) << ": input " << logEscaped(GasPipe::inputImagePath())
             << ", output " << logEscaped(GasPipe::outputImagePath());
    checkOutputWritable();
}

// The output is written only at the end; finding out then that it cannot be would cost the
// user the work. A trial write of the output (still the input's copy, about the cut-out's
// size) into the checked folder, with the output's own name tried, tells now.
void TsAppStandAlone::checkOutputWritable()
{
    const QString path = GasPipe::outputImagePath();
    QString reason;
    if (tryRgbaFile(outputBuffer8_.view(), GasPipe::outputFolder(), GasPipe::outputFileName(), CutoutFormat::Png,
                    &reason))
        return;
    Prompter::current().ask(QMessageBox::Warning, nullptr, productName(),
                            tr("The cut-out cannot be written to\n%1\n\n%2\n\nNothing has been done yet; "
                               "the run ends.")
                                .arg(path, reason),
                            QMessageBox::Ok);
    throw std::runtime_error(("Cannot write the output image " + path + ": " + reason).toStdString());
}

TsSourceImage* TsAppStandAlone::inputImage()
{
    return inputImage_.get();
}

TsSourceImage* TsAppStandAlone::outputImage()
{
    return outputImage_.get();
}

bool TsAppStandAlone::writeOutputImage()
{
    const RgbaView8 output = outputBuffer8_.view();
    if (runMode() != XmlControlFile || exitCode() != 0 || output.empty())
        return true;
    // Through the folder the control file's check found, not by name: nothing swapped in on
    // the way since redirects it.
    QString error;
    if (!writeRgbaFile(output, GasPipe::outputFolder(), GasPipe::outputFileName(), CutoutFormat::Png, &error)) {
        appLog() << "Could not write the output image " << logEscaped(GasPipe::outputImagePath()) << ": "
                 << logEscaped(error);
        offerToSaveElsewhere(output, GasPipe::outputImagePath(), error);
        return false;
    }
    // Where the file is: the held folder may have been moved since the check.
    const QString folder = GasPipe::outputFolder().currentPath();
    appLog() << "Wrote the output image "
             << logEscaped(folder.isEmpty() ? GasPipe::outputImagePath() : folder + '/' + GasPipe::outputFileName());
    return true;
}

QStringList TsAppStandAlone::missingImageFormats()
{
    const QList<QByteArray> formats = QImageReader::supportedImageFormats();
    QStringList missing;
    for (const char* format : {"jpeg", "png", "tiff"})
        if (!formats.contains(format))
            missing << format;
    return missing;
}

// JPEG and TIFF come from the toolkit's image plug-ins; without them those files do not open.
void TsAppStandAlone::checkImageFormats()
{
    const QStringList missing = missingImageFormats();
    if (missing.isEmpty())
        appLog() << "Image formats: jpeg, png and tiff can be read";
    else
        qWarning("Image formats that cannot be read (missing toolkit plug-ins): %s",
                 qPrintable(missing.join(", ")));
}
