/*
 * Builds a work page's tool bar, owned by the given parent, with the given object name and text
 * beside 16 by 16 icons.
 */
#include "common/widgets/PageToolBar.h"

#include <QSize>
#include <QToolBar>

namespace zentor {

QToolBar* pageToolBar(const char* name, QWidget* parent)
{
    auto* tb = new QToolBar(parent);
    tb->setObjectName(QLatin1String(name));
    tb->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tb->setIconSize(QSize(16, 16));
    return tb;
}

}  // namespace zentor
