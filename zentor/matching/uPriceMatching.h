#pragma once
// Binding suppliers' names (aliases) to standard names, the work behind "Установка
// соответствий": the standard list of the mode with its filter and search, the matching
// list of the aliases of the new lines not yet resolved in the mode, binding, renaming,
// adding and merging standard names, and saving the bindings, which completes every new
// line that then has both its names (pCheckGOODSVENDORS).
//
//   zmatch::PriceMatching pm(dm, feedback);
//   if (pm.fOpenMergeGoodsOrVendors(zmatch::MatchMode::Goods, newLines, source, options, &error)) {
//       ... bind(...) ...
//       pm.save();
//       pm.closeLists();
//   }
//
// Filter words go to the database as parameters.

#include "common/Feedback.h"
#include "platform/fb/Dataset.h"
#include "zentor/matching/uNewGoods.h"
#include "zentor/matching/uSuggest.h"

#include <QList>
#include <QString>

#include <vector>

class TdmPrice;

namespace zmatch {

enum class MatchMode { Goods, Vendors };

// The mode buttons of both panels and the extra prefix filter: one of them is down.
enum class BoxMode { LeftSearch, LeftFilter, RightSearch, RightFilter, Prefix };

// The text the left box gets from an alias: its first 5 characters when it is shorter than
// 21 characters, otherwise the text before its first blank (empty without a blank).
QString fPrefill(const QString& alias);

// The left box's filter as a condition on FNAME with its parameter values (:p0, :p1, ...);
// an empty condition for an empty text.
struct NameFilter {
    QString condition;
    QStringList values;
};
NameFilter fStandardFilter(const QString& text);

class PriceMatching {
public:
    PriceMatching(TdmPrice& dm, zentor::Feedback& fb);

    // The standard names of the mode below type 2 (id, fname, ftype), ordered by name.
    zfb::Dataset& standard() { return m_standard; }
    // One row per alias: fid, fname ("Стандартное название"), foldname ("Несведенное название").
    zfb::Dataset& matching() { return m_matching; }
    MatchMode mode() const { return m_mode; }
    zfb::Dataset* lines() const { return m_lines; }

    // Opens both lists for the mode over the list of new lines; the progress runs over the
    // lines. On an error traces "Ошибка-" + the error in the log pane and returns false.
    bool fOpenMergeGoodsOrVendors(MatchMode mode, zfb::Dataset& lines, const NewLinesSource& source,
                                  const CompleteOptions& options, QString* error = nullptr);
    // Closes the standard list and removes its extra conditions.
    void closeLists();

    // The left box: filter or search mode.
    void setLeftText(const QString& text, BoxMode mode);
    // After the left box was prefilled from `alias` in filter mode: when the filter finds no
    // name, the list is shown whole again, on the best suggestion for the alias (else on its
    // first name). True when it did so.
    bool showAllWhenPrefillFindsNothing(const QString& alias);
    // The right box with the mode down (search, filter, prefix; other modes show all).
    void setRightText(const QString& text, BoxMode mode);

    // Binds the matching rows (visible positions) to the current standard name; fewer than
    // two rows: the current row. Then moves to the row after the current one and returns the
    // prefill of its alias.
    QString bindCurrent(const QList<int>& selectedRows);
    // Binds the current matching row to a standard name given by key and name (a suggestion).
    QString bindTo(const QList<int>& selectedRows, qint64 id, const QString& name);
    // "Удалить соответсвие".
    void removeBinding();
    // The best standard names for an alias (the suggestion panel).
    std::vector<zentor::Suggestion> suggestions(const QString& alias, int limit = 5) const;
    // A click on the matching list: the log line with the standard goods name of the first
    // new line of this goods alias.
    void traceClickedAlias(const QString& alias);

    // "Изменить" of the current standard name; false with the error shown.
    bool rename(const QString& newName);
    // "Добавить": the current alias becomes a standard name (asks first). False when
    // nothing was added.
    bool addStandard();
    // "Обьеденить строки": merges the other selected standard name into the current one.
    // `selectedIds` are the keys of the selected standard names.
    bool mergeSelected(const QList<qint64>& selectedIds);
    // Stores the bindings (window closing); returns the remaining number of new lines.
    int save();

private:
    void openStandard();
    void locateStandard(qint64 id, const QString& name);
    // Takes over an automatically created name spelled like the alias into the chosen one.
    void absorbAutomaticName(const QString& alias, qint64 id);
    void storeAlias(const QString& alias, qint64 id);
    QString table() const;
    QString aliasTable() const;

    TdmPrice& m_dm;
    zentor::Feedback& m_fb;
    zfb::Dataset m_standard;
    zfb::Dataset m_matching;
    NameFilter m_filter;
    MatchMode m_mode = MatchMode::Goods;
    zfb::Dataset* m_lines = nullptr;
    NewLinesSource m_source;
    CompleteOptions m_options;
    zentor::SuggestIndex m_index;
};

}  // namespace zmatch
