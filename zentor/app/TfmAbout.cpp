/*
 * Builds the about box in code: a large bold product name above a centred version line, and a
 * single OK button that accepts the dialog.
 */
#include "zentor/app/TfmAbout.h"

#include "common/uUtils.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zentor {

TfmAbout::TfmAbout(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmAbout"));
    setWindowTitle(QStringLiteral("Zentor"));
    auto* lay = new QVBoxLayout(this);
    auto* name = new QLabel(QStringLiteral("Zentor"), this);
    name->setObjectName(QStringLiteral("lbProduct"));
    QFont f = name->font();
    f.setPointSize(f.pointSize() + 8);
    f.setBold(true);
    name->setFont(f);
    name->setAlignment(Qt::AlignCenter);
    lay->addWidget(name);

    // The version comes from the executable's file version when an application object exists; when
    // there is none, or that lookup yields nothing, programVersion() is used instead.
    QString version;
    if (QCoreApplication::instance())
        version = fGetFileVersion(QCoreApplication::applicationFilePath());
    if (version.isEmpty())
        version = programVersion();
    m_version = new QLabel(QStringLiteral("Version: ") + version, this);
    m_version->setObjectName(QStringLiteral("lbVersion"));
    m_version->setAlignment(Qt::AlignCenter);
    lay->addWidget(m_version);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOK"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    lay->addWidget(buttons);
    // The fixed 300 by 160 size keeps the box from being resized.
    setFixedSize(300, 160);
}

// Returns the whole label text, so the result starts with "Version: " before the number.
QString TfmAbout::versionText() const { return m_version->text(); }

}  // namespace zentor
