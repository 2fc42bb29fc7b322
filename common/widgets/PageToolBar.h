#pragma once
// The tool bar of a work page: text beside small icons, named for its object name.

class QToolBar;
class QWidget;

namespace zentor {

QToolBar* pageToolBar(const char* name, QWidget* parent);

}  // namespace zentor
