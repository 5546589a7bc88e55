/*
 * Two dialogs for cutting results share one helper that builds an OK/Cancel box wired to the
 * dialog's accept and reject. The first edits an off-cut code: Execute fills the edit, runs the
 * dialog modally through Ui, and writes the code back only when the dialog is accepted with a real
 * change. The second shows one clickable colour swatch per map element. A left click, caught by
 * the dialog's event filter, opens a colour chooser for that swatch. SetElementColor keeps
 * m_colors and each swatch's background in step, and SetColors and GetColors copy between that
 * array and a MapColors.
 */
#include "app/results/resultsdialogs.h"

#include "data/matoptions.h"
#include "data/messages.h"
#include "platform/opening.h"
#include "platform/ui.h"
#include "widgets/gwcolors.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

using namespace kv;

namespace {
// OK is the default button, so Enter accepts the dialog; the object names let other code find
// either button.
QDialogButtonBox *OkCancel(QDialog *d)
{
    auto *box = new QDialogButtonBox(d);
    QPushButton *ok = box->addButton(QStringLiteral("&Да"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("bbOk"));
    ok->setDefault(true);
    QPushButton *cancel = box->addButton(QStringLiteral("&Отмена"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("bbCancel"));
    QObject::connect(box, &QDialogButtonBox::accepted, d, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, d, &QDialog::reject);
    return box;
}
} // namespace

TfrmChangeScrapName::TfrmChangeScrapName(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmChangeScrapName"));
    setWindowTitle(QStringLiteral("Шифр остатка"));
    auto *lay = new QFormLayout(this);
    edScrapName = new QLineEdit(this);
    edScrapName->setObjectName(QStringLiteral("edScrapName"));
    // No longer than the off-cut table's NAME holds: a longer code would
    // block the acceptance of the whole variant.
    edScrapName->setMaxLength(kScrapNameSize);
    lay->addRow(QStringLiteral("Шифр"), edScrapName);
    lay->addRow(OkCancel(this));
}

void TfrmChangeScrapName::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Focus and selection are set only for a show that OpensWindow counts as opening the window,
    // so typing replaces the whole code at once.
    if (!kv::OpensWindow(*this, e)) return;
    edScrapName->setFocus();
    edScrapName->selectAll();
}

bool TfrmChangeScrapName::Execute(Ui &ui, QWidget *parent, QString &name)
{
    Owned<TfrmChangeScrapName> d(new TfrmChangeScrapName(parent));
    d->edScrapName->setText(name);
    // A code longer than the edit holds (from a map file) shows cut; left as
    // shown it stays whole, for acceptance to cut it as it cuts every long
    // code, keeping it apart from the others.
    const QString shown = d->edScrapName->text();
    // A dialog no longer held once the modal run returns counts as cancelled, and the caller's
    // name is left as it was.
    if (ui.runModal(*d) != QDialog::Accepted || !d)
        return false;
    // For example, a 14-character name under a 10-character limit shows 10 characters; accepting
    // them untouched returns false and keeps all 14.
    if (d->edScrapName->text() == shown && shown != name)
        return false;
    name = d->edScrapName->text();
    return true;
}

// --- element colours ---------------------------------------------------------

TfrmAdvResult::TfrmAdvResult(Ui &ui, QWidget *parent) : QDialog(parent), m_ui(ui)
{
    setObjectName(QStringLiteral("frmAdvResult"));
    setWindowTitle(QStringLiteral("Дополнительные настройки"));
    auto *v = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    // Both tables are indexed by Element(i), so their order must follow Sheet, Detal, LostScrap,
    // Scrap, Mill.
    static const char *const names[] = {"shSheet", "shDetal", "shLostScrap", "shScrap", "shMill"};
    const QString captions[] = {Msg<65110>(), QStringLiteral("Деталь"), QStringLiteral("Отход бесполезный"),
                                QStringLiteral("Отход полезный"), QStringLiteral("Рез")};
    for (int i = 0; i < ElementCount; ++i) {
        auto *sw = new QLabel(this);
        sw->setObjectName(QString::fromLatin1(names[i]));
        sw->setFixedSize(40, 20);
        sw->setFrameShape(QFrame::Box);
        sw->setAutoFillBackground(true);
        // Clicks on the labels go to this dialog's eventFilter, which maps the clicked label back
        // to its element.
        sw->installEventFilter(this);
        m_swatches[size_t(i)] = sw;
        grid->addWidget(sw, i, 0);
        grid->addWidget(new QLabel(captions[i], this), i, 1);
    }
    v->addLayout(grid);
    v->addWidget(OkCancel(this));
    // Every element starts at colour 0, so m_colors is filled and each swatch painted before
    // SetColors is called.
    for (int i = 0; i < ElementCount; ++i)
        SetElementColor(Element(i), 0);
}

void TfrmAdvResult::SetElementColor(Element e, MapColor c)
{
    m_colors[size_t(e)] = c;
    QWidget *sw = m_swatches[size_t(e)];
    QPalette pal = sw->palette();
    // The swatch shows its colour through the palette's Window role, which autoFillBackground
    // paints.
    pal.setColor(QPalette::Window, gw::toQColor(gw::Color(c)));
    sw->setPalette(pal);
}

void TfrmAdvResult::SetColors(const MapColors &c)
{
    SetElementColor(Sheet, c.Sheet);
    SetElementColor(Detal, c.Detal);
    SetElementColor(LostScrap, c.Lost);
    // The dialog's LostScrap element is stored in the MapColors field Lost.
    SetElementColor(Scrap, c.Scrap);
    SetElementColor(Mill, c.Mill);
}

void TfrmAdvResult::GetColors(MapColors &c) const
{
    c.Sheet = ElementColor(Sheet);
    c.Detal = ElementColor(Detal);
    c.Lost = ElementColor(LostScrap);
    c.Scrap = ElementColor(Scrap);
    c.Mill = ElementColor(Mill);
}

void TfrmAdvResult::ChangeElementColor(int element)
{
    if (element < 0 || element >= ElementCount)
        return;
    gw::Color c = gw::Color(m_colors[size_t(element)]);
    // The chooser edits a working copy; only a confirmed choice reaches m_colors and the swatch.
    if (gw::ChooseColor(m_ui, c, this))
        SetElementColor(Element(element), MapColor(c));
}

bool TfrmAdvResult::eventFilter(QObject *o, QEvent *e)
{
    // Only a left press on a swatch is consumed; any other event or widget goes to the base
    // filter.
    if (e->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton) {
        for (int i = 0; i < ElementCount; ++i)
            if (o == m_swatches[size_t(i)]) {
                ChangeElementColor(i);
                return true;
            }
    }
    return QDialog::eventFilter(o, e);
}
