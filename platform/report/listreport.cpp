#include "listreport.h"

#include "displayformat.h"
#include "formatsettings.h"
#include "lcscommon.h"
#include "memtable.h"
#include "reportfonts.h"

#include <QRegularExpression>

namespace {
TReportControl MakeText(const QString &name, TControlKind kind, double left, double top, double width, const QString &text,
                        bool bold, TJustify justify)
{
    TReportControl c;
    c.name = name;
    c.kind = kind;
    c.left = left;
    c.top = top;
    c.width = width;
    c.text = text;
    c.font.bold = bold;
    c.justify = justify;
    return c;
}

TReportControl MakeLine(const QString &name, double top, double width)
{
    TReportControl c;
    c.name = name;
    c.kind = TControlKind::HLine;
    c.top = top;
    c.width = width;
    c.lineWidth = 2;
    return c;
}

// The height a text of the font takes, in inches.
double TextHeight(const TReportFont &font)
{
    return ReportFont(font.face, font.bold, font.italic)->lineHeight() * font.size / 1000.0 / 72.0;
}

constexpr double kSlack = 1e-9;

// The width of a text in a described face, in 1/1000 of the font size.
double TextUnits(const TrextPDFFont &face, const QString &text)
{
    const bool trueType = face.kind() == TrextPDFFont::TrueType;
    double units = 0;
    for (char32_t code : text.toUcs4()) {
        if (trueType) {
            const int glyph = face.glyphFor(code);
            if (glyph >= 0)
                units += face.glyphWidth(glyph);
        } else {
            units += face.ansiWidth(code);
        }
    }
    return units;
}

double TotalWidth(const std::vector<double> &widths, size_t count)
{
    double total = 0;
    for (size_t i = 0; i < count; ++i)
        total += widths[i];
    return count ? total + kColumnGap * double(count - 1) : 0;
}

// The least width of a column: its caption, its widest value and its sum must show
// whole, but a column never grows by being narrowed.
double LeastWidth(const TListReportField &f, double width, const TReportDataSource *values)
{
    TReportFont regular, bold;
    bold.bold = true;
    double least = qMax(kLeastColumnWidth, ReportTextWidth(bold, f.caption));
    const int field = values ? values->fieldIndex(f.fieldName) : -1;
    if (field >= 0) {
        const auto face = ReportFont(regular.face, regular.bold, regular.italic);
        const double inchesPerUnit = regular.size / 1000.0 / 72.0;
        const int rows = values->rowCount();
        double sum = 0;
        for (int row = 0; row < rows; ++row) {
            if (least < width)
                least = qMax(least, TextUnits(*face, values->displayText(row, field)) * inchesPerUnit);
            if (f.sum && !values->isNull(row, field))
                sum += values->number(row, field);
        }
        if (f.sum)
            least = qMax(least, ReportTextWidth(bold, values->formatNumber(field, f.displayFormat, sum)));
    }
    return qMin(least, width);
}

// Widths that fill room between them: every column shrinks by one factor, and one
// that reaches its least width stays there while the others shrink further.
std::vector<double> Narrow(const std::vector<double> &widths, const std::vector<double> &least, double room)
{
    const size_t n = widths.size();
    std::vector<bool> held(n, false);
    for (;;) {
        double heldWidth = 0, freeWidth = 0;
        for (size_t i = 0; i < n; ++i) {
            if (held[i])
                heldWidth += least[i];
            else
                freeWidth += widths[i];
        }
        const double factor = freeWidth > 0 ? qMin(1.0, (room - heldWidth) / freeWidth) : 1.0;
        bool changed = false;
        for (size_t i = 0; i < n; ++i) {
            if (!held[i] && widths[i] * factor < least[i] - kSlack) {
                held[i] = true;
                changed = true;
            }
        }
        if (!changed) {
            std::vector<double> out(n);
            for (size_t i = 0; i < n; ++i)
                out[i] = held[i] ? least[i] : widths[i] * factor;
            return out;
        }
    }
}
} // namespace

double ReportTextWidth(const TReportFont &font, const QString &text)
{
    return TextUnits(*ReportFont(font.face, font.bold, font.italic), text) * font.size / 1000.0 / 72.0;
}

TReportProject BuildListReport(const std::vector<TListReportField> &fields, const TListReportOptions &o,
                               TListReportFit *fit)
{
    TReport report;
    report.fullName = o.fullName;
    TReportPage &page = report.page;
    page.orientation = o.orientation;
    page.marginLeft = qMax(0.25, o.marginLeft);
    page.marginTop = qMax(0.25, o.marginTop);
    page.marginRight = qMax(0.25, o.marginRight);
    page.marginBottom = qMax(0.25, o.marginBottom);

    // The columns as wide as on the screen, fitted between the margins.
    std::vector<double> widths;
    for (const TListReportField &f : fields)
        widths.push_back(f.widthPixels * 10.0 / (o.screenPixelsPerInch * 8));
    TListReportFit fitted;
    const double natural = TotalWidth(widths, widths.size());
    auto room = [&page] { return page.designWidth() - page.marginLeft - page.marginRight; };
    if (natural > room() + kSlack && page.orientation == 2)
        page.orientation = 1;
    size_t shown = fields.size();
    if (natural > room() + kSlack) {
        // As many columns, first to last, as fit at their least widths; the first always stays.
        std::vector<double> least;
        for (size_t i = 0; i < fields.size(); ++i) {
            least.push_back(LeastWidth(fields[i], widths[i], o.values));
            if (i > 0 && TotalWidth(least, least.size()) > room() + kSlack) {
                least.pop_back();
                break;
            }
        }
        shown = least.size();
        for (size_t i = shown; i < fields.size(); ++i)
            fitted.omitted << fields[i].caption;
        widths.resize(shown);
        if (shown == 1 && least[0] > room())
            widths[0] = room(); // one column wider than the paper at its least: its values are cut
        else
            widths = Narrow(widths, least, room() - kColumnGap * double(shown - 1));
        fitted.narrowed = true;
    }
    fitted.orientation = page.orientation;
    if (fit)
        *fit = fitted;

    const double pw = page.designWidth(), ph = page.designHeight();
    const double width = pw - page.marginLeft - page.marginRight;

    TReportControl dtPage = MakeText("dtPage", TControlKind::DataText, page.marginLeft, ph - page.marginBottom - 0.25,
                                     width, "'" + CommonText(58).replace("'", "''") + " ' + Page + '/' + PageCount",
                                     false, TJustify::Center);
    dtPage.anchors = AnchorBottom | AnchorHCenter;
    page.controls.push_back(dtPage);

    TReportRegion region;
    region.name = "Region1";
    region.left = page.marginLeft;
    region.top = page.marginTop;
    region.width = width;
    region.height = ph - (page.marginTop + page.marginBottom + 0.3);
    region.dataView = o.dataView;

    TReportBand detail{"DetailBand", TBandKind::Detail, 0, {}};
    TReportBand titleBand{"TitleBand", TBandKind::TitleHeader, 0.35, {}};
    TReportControl titleText = MakeText("TitleText", TControlKind::Text, 0, 0.01, width, o.title, true, TJustify::Center);
    titleText.font.underline = true;
    titleText.anchors = AnchorTop | AnchorHCenter;
    titleBand.controls.push_back(titleText);
    if (!o.dateTimeText.isEmpty() || !o.filterText.isEmpty()) {
        QString block;
        if (!o.dateTimeText.isEmpty())
            block = o.dateTimeText + QStringLiteral("\r\n");
        block += o.filterText;
        // Lines end in CR LF; a lone LF ends one too rather than vanishing inside a line.
        const QStringList lines = block.split(QRegularExpression(QStringLiteral("\r?\n")));
        double top = 2 * TextHeight(titleText.font) + 0.01;
        for (int i = 0; i < lines.size(); ++i) {
            TReportControl line = MakeText("FilterText" + QString::number(i), TControlKind::Text, 0, top, width, lines[i],
                                           false, TJustify::Left);
            titleBand.controls.push_back(line);
            if (i + 1 < lines.size())
                top += TextHeight(line.font) + 0.01;
        }
        titleBand.height += top;
    }
    TReportBand header{"HeaderBand", TBandKind::PageHeader, 0.2, {}};
    TReportBand sumBand{"SumBand", TBandKind::Footer, 0.5, {}};

    double x = 0;
    bool summed = false;
    for (size_t i = 0; i < shown; ++i) {
        const TListReportField &f = fields[i];
        const QString n = QString::number(i);
        const double w = widths[i];
        detail.controls.push_back(MakeText("DataText" + n, TControlKind::DataText, x, 0.01, w, f.fieldName, false, f.justify));
        header.controls.push_back(MakeText("TitleText" + n, TControlKind::Text, x, 0.01, w, f.caption, true, f.justify));
        if (f.sum) {
            TReportControl sum = MakeText("Calcsum" + n, TControlKind::CalcText, x, 0.01, w, f.fieldName, true, TJustify::Right);
            sum.calc = TCalcKind::Sum;
            sum.displayFormat = f.displayFormat;
            sumBand.controls.push_back(sum);
            summed = true;
        }
        x += w + kColumnGap;
    }
    // The rules span the columns, so they end where the last column does, within the margins.
    const double rule = qMax(0.0, x - kColumnGap);
    header.controls.push_back(MakeLine("TopLine", 0.2 - 0.01, rule));
    sumBand.controls.push_back(MakeLine("BottomLine", 0, rule));
    if (summed)
        sumBand.controls.push_back(MakeText("SumText", TControlKind::Text, 0, 0.01, 0.5, CommonText(60), true, TJustify::Left));
    if (o.recordCount) {
        const double top = summed ? 0.3 : 0.15;
        sumBand.controls.push_back(MakeText("RowCountText", TControlKind::Text, 0, top, 1.05, CommonText(61), true, TJustify::Left));
        TReportControl rows = MakeText("CalcRows", TControlKind::CalcText, 1.05 + 0.1, top, 2, QString(), false, TJustify::Left);
        rows.calc = TCalcKind::Count;
        rows.displayFormat = QStringLiteral("#,##0");
        sumBand.controls.push_back(rows);
    }
    region.bands = {detail, titleBand, header, sumBand};
    page.regions.push_back(region);
    TReportProject project;
    project.reports.push_back(std::move(report));
    return project;
}

int TTableReportSource::rowCount() const { return m_table.recordCount(); }

int TTableReportSource::fieldIndex(const QString &name) const
{
    const TField *f = m_table.findField(name);
    return f ? f->index() : -1;
}

QString TTableReportSource::displayText(int row, int field) const
{
    return m_table.field(field).displayTextAt(m_table.viewRecord(row));
}

double TTableReportSource::number(int row, int field) const
{
    return m_table.field(field).asFloatAt(m_table.viewRecord(row));
}

bool TTableReportSource::isNull(int row, int field) const
{
    return m_table.field(field).isNullAt(m_table.viewRecord(row));
}

QString TTableReportSource::formatNumber(int, const QString &format, double value) const
{
    if (!format.isEmpty())
        return FormatNumber(format, value);
    // A sum without a format is written as the grid writes numbers, with the system's separator.
    return DefaultFormatNumber(format, value).replace(QLatin1Char('.'), SystemFormats().decimalSeparator);
}
