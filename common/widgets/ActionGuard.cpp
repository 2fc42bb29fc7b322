#include "common/widgets/ActionGuard.h"

#include "common/uLogFile.h"

namespace zentor {

QString actionErrorLine(const std::exception& e)
{
    // A database error carries its message as UTF-8 in what().
    return fTrs(QStringLiteral("Ошибка-")) + QString::fromUtf8(e.what());
}

ErrorReport logTo(Feedback& feedback, bool tell)
{
    return [&feedback, tell](const QString& line) { pWriteLog(line, feedback, tell); };
}

ErrorReport logTo(std::nullptr_t, bool tell)
{
    return [tell](const QString& line) { pWriteLog(line, nullptr, tell); };
}

}  // namespace zentor
