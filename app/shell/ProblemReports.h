#pragma once

#include <QString>

class QWidget;

/// Settings key (default store) of the address the problem-report box asks the user to send
/// the files to, and the address used while it is not set.
inline constexpr auto kProblemReportAddressKey = "ProblemReportAddress";
inline constexpr auto kDefaultProblemReportAddress = "problems@brennicktech.example";
QString problemReportAddress();

/// Run once when the main window is built. When the log folder holds crash notes (".dmp",
/// written beside the log of a run that crashed), empties its "Event" sub-folder, moves
/// every note with the log of the same name there and tells the user, through the
/// `Prompter`, what the files hold and where to send them; nothing is sent by the program.
/// Only the user's own regular files are deleted or moved. When "Event" cannot be made or is
/// not the user's own folder nothing is touched and no box is shown; the notes wait for the
/// next start. Answers whether a report box was shown. GUI thread.
bool checkProblemReports(QWidget* parent);
