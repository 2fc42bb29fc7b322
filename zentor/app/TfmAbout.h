#pragma once
// The about box: "Zentor" and the program's file version (four numbers).

#include <QDialog>

class QLabel;

namespace zentor {

class TfmAbout : public QDialog {
    Q_OBJECT
public:
    explicit TfmAbout(QWidget* parent = nullptr);
    QString versionText() const;

private:
    QLabel* m_version = nullptr;
};

}  // namespace zentor
