#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <exception>

class KwModel;

/// One engine operation, run by SorvaneThread in three steps: prepare (GUI thread, copies
/// its inputs from the document), execute (engine thread, calls the facade and keeps the
/// results) and hasFinished (GUI thread, applies the results). Fields are written before
/// the engine thread starts and read after it finished, so no lock guards them; execute
/// reads only what prepare copied.
class SorvaneCommand : public QObject {
    Q_OBJECT
public:
    /// Thrown from hasFinished when the engine refused a call because the library is dead.
    class Error : public std::exception {
    public:
        Error(int code, const QString& message);
        int code() const { return code_; }
        const QString& message() const { return message_; }
        const char* what() const noexcept override;

    private:
        int code_;
        QString message_;
        QByteArray text_;
    };

    SorvaneCommand(KwModel* model, const QString& name);
    ~SorvaneCommand() override;

    /// The status text shown while the command runs.
    virtual const QString& name() const;
    /// Text for the log: engine handles in hexadecimal, values separated by ", ".
    virtual QString parameters() const;
    /// True to run the command; false finishes it without reaching the engine.
    virtual bool prepare();
    virtual void execute() = 0;
    /// Applies the results; may throw Error. Copes with results still at their initial
    /// values (prepare failed).
    virtual void hasFinished();
    /// The command was dropped unexecuted.
    virtual void discarded();
    virtual bool cancellable() const;
    virtual bool countsAsChange() const;
    virtual bool refreshesUndoCounts() const;

    KwModel* model() const { return model_; }
    bool mustRun() const { return mustRun_; }
    void setMustRun(bool on) { mustRun_ = on; }

    /// The engine result code of the last facade call.
    int result() const { return result_; }
    /// Marks the command failed when one of its steps threw (SvResult::Failure from execute).
    void setResult(int code) { result_ = code; }

    /// An engine handle as the log writes it: "0x" and hexadecimal digits.
    static QString handleText(const void* handle);

signals:
    void unUsed();
    void stateChanged();

public slots:
    void nothing();

protected:
    /// Throws Error(5, "Library Fault") when the last result says the library is dead.
    void checkLibraryAlive() const;

    int result_ = 0;

private:
    KwModel* model_;
    QString name_;
    bool mustRun_ = false;
};
