#pragma once
// A prompter for tests: records every box and answers its default button (Ok when it has
// none), so a test with it installed never opens a modal loop.

#include "shell/Prompter.h"

#include <vector>

class RecordingPrompter : public Prompter {
public:
    RecordingPrompter() { Prompter::install(this); }
    ~RecordingPrompter() override { Prompter::install(nullptr); }
    Answer message(const Message& box) override
    {
        boxes.push_back(box);
        Answer answer;
        answer.button = box.defaultButton == QMessageBox::NoButton ? QMessageBox::Ok
                                                                   : box.defaultButton;
        return answer;
    }
    std::vector<Message> boxes;
};
