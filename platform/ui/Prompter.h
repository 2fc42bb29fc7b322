#pragma once
// The message and question boxes of the program, behind an interface so that logic
// can be tested without modal windows. The program installs the box form at start;
// tests install a recording form that answers as told.

#include <QString>
#include <QStringList>

namespace zui {

class Prompter {
public:
    virtual ~Prompter() = default;
    // A message with an OK button.
    virtual void tell(const QString& text) = 0;
    // A question with Yes and No; true for Yes.
    virtual bool confirm(const QString& text) = 0;
    // The same with No as the default button.
    virtual bool confirmDefaultNo(const QString& text) { return confirm(text); }
};

// Modal QMessageBox when a QApplication exists, otherwise the text goes to stderr
// (and a question is answered No).
class BoxPrompter : public Prompter {
public:
    void tell(const QString& text) override;
    bool confirm(const QString& text) override;
    bool confirmDefaultNo(const QString& text) override;
};

// Keeps every text it was shown; answers questions from a queue (No when empty).
class RecordingPrompter : public Prompter {
public:
    void tell(const QString& text) override { told.append(text); }
    bool confirm(const QString& text) override
    {
        asked.append(text);
        return answers.isEmpty() ? false : answers.takeFirst();
    }
    QStringList told;
    QStringList asked;
    QList<bool> answers;
};

// The process-wide prompter (a BoxPrompter unless replaced).
Prompter& prompter();
// Replaces it; nullptr restores the box form. The caller keeps ownership.
void setPrompter(Prompter* p);

// Installs a prompter for the life of a scope and restores the previous one.
class ScopedPrompter {
public:
    explicit ScopedPrompter(Prompter* p);
    ~ScopedPrompter();
    ScopedPrompter(const ScopedPrompter&) = delete;
    ScopedPrompter& operator=(const ScopedPrompter&) = delete;
private:
    Prompter* m_previous;
};

}  // namespace zui
