// The window form of the translation: the texts of a window and its controls from section
// "General" of the language file.

#include "common/uLang.h"

#include "common/Feedback.h"
#include "common/uLogFile.h"
#include "platform/ini/IniFile.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractProxyModel>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QSet>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>

namespace {

class Translator {
public:
    explicit Translator(const zini::IniFile& ini) : m_ini(ini) {}
    QString tr(const QString& text) const
    {
        if (text.trimmed().isEmpty())
            return text;
        return m_ini.readString(QStringLiteral("General"), text, text);
    }

    void translateModel(QAbstractItemModel* model) const
    {
        // Grids may share a model, directly or through proxies: its titles are translated
        // once, or a translation would be looked up again as a source text.
        while (auto* proxy = qobject_cast<QAbstractProxyModel*>(model))
            model = proxy->sourceModel();
        if (!model || m_models.contains(model))
            return;
        m_models.insert(model);
        for (int c = 0; c < model->columnCount(); ++c) {
            const QString title = model->headerData(c, Qt::Horizontal).toString();
            const QString t = tr(title);
            if (t != title)
                model->setHeaderData(c, Qt::Horizontal, t);
        }
    }

    void visit(QObject* o) const
    {
        if (auto* a = qobject_cast<QAction*>(o)) {
            if (a->isSeparator() || a->menu())
                return;  // a menu's own action is translated with the menu
            a->setText(tr(a->text()));
            a->setToolTip(a->text());
            a->setStatusTip(a->text());
            return;
        }
        if (auto* m = qobject_cast<QMenu*>(o)) {
            m->setTitle(tr(m->title()));
            return;
        }
        // A tool bar's title is the caption of its action in the window's context menu.
        if (auto* bar = qobject_cast<QToolBar*>(o)) {
            bar->setWindowTitle(tr(bar->windowTitle()));
            return;
        }
        if (auto* tb = qobject_cast<QToolButton*>(o)) {
            if (tb->defaultAction())
                return;  // shows its action
            tb->setText(tr(tb->text()));
            tb->setToolTip(tr(tb->toolTip()));
            return;
        }
        if (auto* b = qobject_cast<QAbstractButton*>(o)) {
            b->setText(tr(b->text()));
            return;
        }
        // Labels include the panels of a status bar.
        if (auto* l = qobject_cast<QLabel*>(o)) {
            if (!l->text().isEmpty() && l->textFormat() != Qt::RichText)
                l->setText(tr(l->text()));
            return;
        }
        if (auto* g = qobject_cast<QGroupBox*>(o)) {
            g->setTitle(tr(g->title()));
            return;
        }
        if (auto* cb = qobject_cast<QComboBox*>(o)) {
            for (int i = 0; i < cb->count(); ++i)
                cb->setItemText(i, tr(cb->itemText(i)));
            if (cb->count() > 0 && cb->itemText(0) == fTrs(QStringLiteral("Все")))
                cb->setCurrentIndex(0);
            return;
        }
        if (auto* lw = qobject_cast<QListWidget*>(o)) {
            for (int i = 0; i < lw->count(); ++i)
                lw->item(i)->setText(tr(lw->item(i)->text()));
            return;
        }
        if (auto* tabs = qobject_cast<QTabWidget*>(o)) {
            for (int i = 0; i < tabs->count(); ++i)
                tabs->setTabText(i, tr(tabs->tabText(i)));
            return;
        }
        if (auto* tw = qobject_cast<QTableWidget*>(o)) {
            for (int c = 0; c < tw->columnCount(); ++c)
                if (QTableWidgetItem* h = tw->horizontalHeaderItem(c))
                    h->setText(tr(h->text()));
            return;
        }
        if (auto* tv = qobject_cast<QTableView*>(o)) {
            translateModel(tv->model());
            if (!tv->toolTip().isEmpty())
                tv->setToolTip(tr(tv->toolTip()));
            return;
        }
    }

private:
    const zini::IniFile& m_ini;
    mutable QSet<QAbstractItemModel*> m_models;
};

}  // namespace

bool fLoadComponentsLang(QWidget* window, QString* error)
{
    zlog::trace(QStringLiteral("uLang.fLoadComponentsLang"));
    zini::IniFile ini;
    if (!zlang::loadLanguageFile(&ini, error))
        return false;
    if (!window)
        return true;
    const Translator t(ini);
    window->setWindowTitle(t.tr(window->windowTitle()));
    // Children in creation order, depth first, as the window owns them.
    const QList<QObject*> all = window->findChildren<QObject*>();
    for (QObject* o : all)
        t.visit(o);
    return true;
}

bool fLoadComponentsLang(QWidget* window)
{
    QString error;
    if (fLoadComponentsLang(window, &error))
        return true;
    if (!error.isEmpty())
        pWriteLog(fTrs(QStringLiteral("Ошибка-")) + error, nullptr, true);
    return false;
}
