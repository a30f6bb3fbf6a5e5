#pragma once
// File dialogs answered by the test: every request is recorded, answers are taken in order,
// and a dialog nobody scripted fails the test (and answers "cancelled").

#include "support/FileDialogs.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

class ScriptedFileDialogs : public FileDialogs {
public:
    ScriptedFileDialogs() { FileDialogs::install(this); }
    ~ScriptedFileDialogs() override { FileDialogs::install(nullptr); }

    Choice run(const Request& request) override
    {
        requests.push_back(request);
        if (answers.empty()) {
            ADD_FAILURE() << "unscripted file dialog: " << request.title.toStdString();
            return {};
        }
        const Choice answer = answers.front();
        answers.pop_front();
        return answer;
    }

    std::deque<Choice> answers;
    std::vector<Request> requests;
};
