#pragma once
// Two printers of a machine that print into PDF files of a folder (the
// printer's name and ".pdf"): "Плоттер" prints the whole A4 sheet, "Цех"
// leaves an unprintable edge of 9.9 mm all round, as many office printers do.
//   rpAssignPrintSystem(std::make_unique<kv::test::EdgePrinters>(folder));
#include "platform/printing.h"

#include <QFile>
#include <QPrinter>
#include <QRect>

namespace kv::test {

class EdgePrinters : public PrintSystem
{
public:
    explicit EdgePrinters(QString folder) : m_folder(std::move(folder)) {}
    static constexpr int kDpi = 300;
    static constexpr int kEdge = 117;   // 9.9 mm at 300 dpi
    void Target(QPrinter &printer, const QString &name) override
    {
        const QString pdf = File(name);
        QFile::remove(pdf);
        TargetPrinter(printer, QString(), pdf);
    }
    // The file a printer's jobs go to.
    QString File(const QString &name) const { return m_folder + QLatin1Char('/') + name + QStringLiteral(".pdf"); }
    QStringList PrinterNames() override { return {QStringLiteral("Плоттер"), QStringLiteral("Цех")}; }
    QString DefaultPrinter() override { return QStringLiteral("Плоттер"); }
    bool ReadPrinter(const QString &name, PrinterProfile &profile) override
    {
        profile = PrinterProfile();
        profile.Name = name;
        profile.DpiX = profile.DpiY = kDpi;
        const int e = name == QStringLiteral("Цех") ? kEdge : 0;
        PrinterPaper a4;
        a4.Code = 9;
        a4.Name = QStringLiteral("A4");
        a4.Width = 2100;
        a4.Height = 2970;
        a4.Sheet[0] = QRect(0, 0, 2480, 3508);
        a4.Sheet[1] = QRect(0, 0, 3508, 2480);
        a4.Printable[0] = a4.Sheet[0].adjusted(e, e, -e, -e);
        a4.Printable[1] = a4.Sheet[1].adjusted(e, e, -e, -e);
        profile.Papers = {a4};
        return true;
    }

private:
    QString m_folder;
};

} // namespace kv::test
