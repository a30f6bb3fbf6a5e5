#pragma once
// A prompter for tests: records every box and answers its default button (Ok when it has
// none), so a test with it installed never opens a modal loop. Answers put in `answers` go
// first, in order; `afterAnswers`, when set, replaces the default once they are used up
// (a box that would ask for ever then ends).

#include "support/Prompter.h"

#include <deque>
#include <vector>

class RecordingPrompter : public Prompter {
public:
    RecordingPrompter() { Prompter::install(this); }
    ~RecordingPrompter() override { Prompter::install(nullptr); }
    Answer message(const Message& box) override
    {
        boxes.push_back(box);
        Answer answer;
        if (!answers.empty()) {
            answer.button = answers.front();
            answers.pop_front();
        } else if (afterAnswers != QMessageBox::NoButton) {
            answer.button = afterAnswers;
        } else {
            answer.button = box.defaultButton == QMessageBox::NoButton ? QMessageBox::Ok : box.defaultButton;
        }
        return answer;
    }
    std::vector<Message> boxes;
    std::deque<QMessageBox::StandardButton> answers;
    QMessageBox::StandardButton afterAnswers = QMessageBox::NoButton;
};
