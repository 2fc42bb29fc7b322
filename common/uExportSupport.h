#pragma once
// Pieces shared by the table export, the price export and the order form (uExport*.cpp).

#include "platform/fb/Dataset.h"
#include "platform/sheet/write/NewWorkbook.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QString>

#include <exception>
#include <string>

namespace zexport::detail {

std::string utf8(const QString& s);
// Number text without grouping; integral values without a fraction.
QString numberText(double v, QChar decimal);
// "dd.MM.yyyy", with " H:mm:ss" when there is a time.
QString dateTimeText(const QDateTime& dt);
// The time since the timer started as "HH:mm:ss".
QString elapsedText(const QElapsedTimer& timer);
using zfb::errorText;

// Walking the rows of a dataset must not repaint its grids or reopen its details.
class ControlsOff {
public:
    explicit ControlsOff(zfb::Dataset* ds) : m_ds(ds)
    {
        if (m_ds)
            m_ds->disableControls();
    }
    ~ControlsOff()
    {
        if (m_ds)
            m_ds->enableControls();
    }
    ControlsOff(const ControlsOff&) = delete;
    ControlsOff& operator=(const ControlsOff&) = delete;

private:
    zfb::Dataset* m_ds;
};

}  // namespace zexport::detail
