#include <gtest/gtest.h>

#include "listreport.h"
#include "memtable.h"
#include "reportproject.h"
#include "reportsamples.h"

namespace {
const TReportControl *Find(const TReportBand &band, const QString &name)
{
    for (const TReportControl &c : band.controls)
        if (c.name == name)
            return &c;
    return nullptr;
}

std::vector<TListReportField> ThreeFields(bool sumLast)
{
    return {{"CALLTYPENAME", QStringLiteral("Typ"), 100, TJustify::Left, false, {}},
            {"PHONENUMBER", QStringLiteral("Číslo"), 100, TJustify::Left, false, {}},
            {"WHENLENGTH", QStringLiteral("Délka"), 100, TJustify::Right, sumLast, "#,##0"}};
}

const TReportBand &Band(const TReportProject &p, TBandKind kind) { return *FindBand(p.reports[0].page.regions[0], kind); }
} // namespace

TEST(ListReport, ColumnsRulesAndPageParts)
{
    TListReportOptions o;
    o.marginLeft = 0.1; // below the least margin
    o.marginBottom = 0.4;
    const TReportProject p = BuildListReport(ThreeFields(false), o);
    const TReportPage &page = p.reports[0].page;
    EXPECT_DOUBLE_EQ(page.marginLeft, 0.25);
    const TReportBand &detail = Band(p, TBandKind::Detail), &header = Band(p, TBandKind::PageHeader);
    const double lefts[] = {0, 1.382, 2.764};
    for (int i = 0; i < 3; ++i) {
        const TReportControl *data = Find(detail, "DataText" + QString::number(i));
        const TReportControl *caption = Find(header, "TitleText" + QString::number(i));
        ASSERT_TRUE(data && caption);
        EXPECT_NEAR(data->width, 1.302, 0.0005);
        EXPECT_NEAR(data->left, lefts[i], 0.0015);
        EXPECT_EQ(caption->left, data->left);
        EXPECT_EQ(caption->justify, data->justify);
        EXPECT_TRUE(caption->font.bold);
    }
    EXPECT_EQ(Find(detail, "DataText2")->justify, TJustify::Right);
    EXPECT_NEAR(Find(header, "TopLine")->width, 4.066, 0.0015);
    EXPECT_NEAR(Find(header, "TopLine")->top, 0.19, 1e-9);
    EXPECT_NEAR(Find(Band(p, TBandKind::Footer), "BottomLine")->width, 4.066, 0.0015);

    const TReportControl &dtPage = page.controls[0];
    EXPECT_EQ(dtPage.name, "dtPage");
    EXPECT_DOUBLE_EQ(dtPage.top, page.designHeight() - 0.4 - 0.25);
    EXPECT_EQ(dtPage.anchors, AnchorBottom | AnchorHCenter);
    EXPECT_DOUBLE_EQ(page.regions[0].height, page.designHeight() - (0.25 + 0.4 + 0.3));

    // Without title, date and filter the title band is 0.35 high with an empty centred title.
    const TReportBand &title = Band(p, TBandKind::TitleHeader);
    EXPECT_DOUBLE_EQ(title.height, 0.35);
    ASSERT_EQ(title.controls.size(), 1u);
    EXPECT_TRUE(title.controls[0].text.isEmpty());
    EXPECT_EQ(title.controls[0].justify, TJustify::Center);
    // The record count without a sum sits at 0.15, and there is no "Součty:".
    const TReportBand &footer = Band(p, TBandKind::Footer);
    EXPECT_DOUBLE_EQ(Find(footer, "RowCountText")->top, 0.15);
    EXPECT_DOUBLE_EQ(Find(footer, "CalcRows")->left, 1.15);
    EXPECT_FALSE(Find(footer, "SumText"));
    EXPECT_FALSE(Find(footer, "Calcsum2"));
}

TEST(ListReport, DateAndFilterLinesGrowTheTitleBand)
{
    TListReportOptions o;
    o.title = QStringLiteral("Výpis");
    o.dateTimeText = QStringLiteral("Výpis vytvořen: 1.2.2024 10:00:00");
    o.filterText = QStringLiteral("Typ: Příchozí\r\nLinka: 1\r\nOd: 1.1.2024");
    const TReportProject p = BuildListReport(ThreeFields(true), o);
    const TReportBand &title = Band(p, TBandKind::TitleHeader);
    ASSERT_EQ(title.controls.size(), 5u) << "title and four filter lines";
    const double first = title.controls[1].top;
    EXPECT_GT(first, 2 * 0.15);
    double previous = first;
    for (int i = 2; i <= 4; ++i) {
        EXPECT_GT(title.controls[i].top, previous + 0.01);
        previous = title.controls[i].top;
    }
    EXPECT_EQ(title.controls[4].text, QStringLiteral("Od: 1.1.2024"));
    EXPECT_DOUBLE_EQ(title.height, 0.35 + title.controls[4].top) << "grows by the fourth line's top";

    const TReportBand &footer = Band(p, TBandKind::Footer);
    EXPECT_DOUBLE_EQ(Find(footer, "RowCountText")->top, 0.3) << "below the sums";
    EXPECT_EQ(Find(footer, "SumText")->text, QStringLiteral("Součty:"));
    EXPECT_EQ(Find(footer, "Calcsum2")->displayFormat, "#,##0");
}

TEST(ListReport, RunsOverTheTableView)
{
    TMemTable table;
    table.addFieldDef("CALLTYPENAME", TFieldType::String, 20);
    table.addFieldDef("PHONENUMBER", TFieldType::String, 30);
    table.addFieldDef("WHENLENGTH", TFieldType::Integer);
    table.createDataSet();
    for (int i = 0; i < 30; ++i) {
        table.insert();
        table.fieldByName("CALLTYPENAME").setAsString(i % 2 ? QStringLiteral("Příchozí") : QStringLiteral("Odchozí"));
        table.fieldByName("PHONENUMBER").setAsString(QString::number(600000000 + i));
        table.fieldByName("WHENLENGTH").setAsInteger(100 + i);
        table.post();
    }
    table.setFilter(QStringLiteral("CALLTYPENAME = 'Příchozí'"));
    table.setFiltered(true);
    ASSERT_EQ(table.recordCount(), 15);

    TListReportOptions o;
    o.fullName = QStringLiteral("Tembrel Personal - Výpis");
    const TTableReportSource source(table);
    const TPageStream s = RunReport(BuildListReport(ThreeFields(true), o), "Report1", {{"DataView1", &source}});
    ASSERT_EQ(s.pageCount(), 1);
    const QStringList texts = PageTexts(s.pages[0]);
    EXPECT_EQ(texts.count(QStringLiteral("Příchozí")), 15);
    EXPECT_EQ(texts.count(QStringLiteral("Odchozí")), 0) << "only the rows of the view";
    int sum = 0;
    for (int i = 1; i < 30; i += 2)
        sum += 100 + i;
    EXPECT_TRUE(texts.contains(DefaultFormatNumber("#,##0", sum))) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains("15"));
    EXPECT_TRUE(texts.contains(QStringLiteral("Strana 1/1")));
    EXPECT_EQ(s.title, o.fullName);
}

namespace {
// The call list as the main window shows it: nine columns with the grid's widths.
struct ListColumn {
    const char *field;
    const char *caption;
    int pixels;
    const char *value;
};
const ListColumn kCallList[] = {
    {"IDAUDIO", "ID", 46, "1234"},
    {"CALLTYPENAME", "Typ hovoru", 119, "Nepřijatý"},
    {"CALLLINK", "Linka", 42, "1"},
    {"WHENSTART", "Začátek hovoru", 114, "13.12.2026 12:05:47"},
    {"WHENEND", "Konec hovoru", 115, "13.12.2026 12:09:02"},
    {"WHENLENGTH", "Délka hovoru", 79, "0:03:15"},
    {"AUDIOSIZEKB", "Velikost [kB]", 90, "1523"},
    {"PHONENUMBER", "Telefonní číslo", 100, "+420603123456"},
    {"PHONENAME", "Jméno", 140, "Jan Novák"},
};

std::vector<TListReportField> CallListFields()
{
    std::vector<TListReportField> fields;
    for (const ListColumn &c : kCallList)
        fields.push_back({c.field, QString::fromUtf8(c.caption), c.pixels, TJustify::Left, false, {}});
    return fields;
}

TListSource CallListRows()
{
    QStringList names, row;
    for (const ListColumn &c : kCallList) {
        names << c.field;
        row << QString::fromUtf8(c.value);
    }
    return TListSource(names, {row, row});
}

double RegionWidth(const TReportProject &p) { return p.reports[0].page.regions[0].width; }

// The right end of the columns and rules of a built report, inches from the region's left.
double RightmostEdge(const TReportProject &p)
{
    double right = 0;
    for (const TReportBand &band : p.reports[0].page.regions[0].bands)
        for (const TReportControl &c : band.controls)
            if (c.name.startsWith("DataText") || c.name.startsWith("TitleText") || c.kind == TControlKind::HLine)
                if (c.name != "TitleText") // the title spans the band
                    right = qMax(right, c.left + c.width);
    return right;
}
} // namespace

// With every column of the call list ticked and the orientation left open, the page
// turns to landscape and every column is there, between the margins, rules included;
// laid out, every caption and value is on the page and nothing passes the right margin.
TEST(ListReportFit, NineColumnsTurnTheChangeablePageAndAllStay)
{
    const TListSource rows = CallListRows();
    TListReportOptions o;
    o.orientation = 2;
    o.values = &rows;
    TListReportFit fit;
    const TReportProject p = BuildListReport(CallListFields(), o, &fit);
    EXPECT_EQ(fit.orientation, 1);
    EXPECT_EQ(p.reports[0].page.orientation, 1);
    EXPECT_TRUE(fit.omitted.isEmpty()) << fit.omitted.join(", ").toStdString();
    EXPECT_LE(RightmostEdge(p), RegionWidth(p) + 1e-9);
    EXPECT_NEAR(Find(Band(p, TBandKind::PageHeader), "TopLine")->width, RightmostEdge(p), 1e-9);

    const TPageStream s = RunReport(p, "Report1", {{"DataView1", &rows}});
    ASSERT_EQ(s.pageCount(), 1);
    const TStreamPage &page = s.pages[0];
    EXPECT_GT(page.width, page.height) << "landscape";
    const QStringList texts = PageTexts(page);
    for (const ListColumn &c : kCallList) {
        EXPECT_TRUE(texts.contains(QString::fromUtf8(c.caption))) << c.caption;
        EXPECT_EQ(texts.count(QString::fromUtf8(c.value)), 2) << c.value << " whole in both rows";
    }
    const double rightMargin = page.width - 0.25 * 72;
    for (const TPageLine &l : page.lines)
        EXPECT_LE(qMax(l.x1, l.x2), rightMargin + 1e-6);

    // Portrait chosen by the user: the same columns narrow instead, none cut off the paper.
    o.orientation = 0;
    const TReportProject portrait = BuildListReport(CallListFields(), o, &fit);
    EXPECT_EQ(fit.orientation, 0);
    EXPECT_TRUE(fit.narrowed);
    EXPECT_LE(RightmostEdge(portrait), RegionWidth(portrait) + 1e-9);
    const TPageStream narrow = RunReport(portrait, "Report1", {{"DataView1", &rows}});
    const QStringList shown = PageTexts(narrow.pages[0]);
    for (size_t i = 0; i < std::size(kCallList) - size_t(fit.omitted.size()); ++i)
        EXPECT_TRUE(shown.contains(QString::fromUtf8(kCallList[i].value))) << kCallList[i].value << " not cut";
    for (const TPageLine &l : narrow.pages[0].lines)
        EXPECT_LE(qMax(l.x1, l.x2), narrow.pages[0].width - 0.25 * 72 + 1e-6);
}

// A list that fits keeps the screen's widths and the orientation the user left open.
TEST(ListReportFit, ColumnsThatFitAreLeftAlone)
{
    TListReportOptions o;
    o.orientation = 2;
    TListReportFit fit;
    const TReportProject p = BuildListReport(ThreeFields(false), o, &fit);
    EXPECT_EQ(fit.orientation, 2);
    EXPECT_EQ(p.reports[0].page.orientation, 2) << "the printer set-up may still turn it";
    EXPECT_FALSE(fit.narrowed);
    EXPECT_NEAR(Find(Band(p, TBandKind::Detail), "DataText2")->width, 1.302, 0.0005);
}

// Columns narrow in proportion; one that reaches its least width (its caption, its
// widest value, a quarter inch and more) stops there while the others go on.
TEST(ListReportFit, ColumnsNarrowInProportionDownToTheirLeast)
{
    const TListSource rows({"A", "B", "C", "D"}, {{"12345678901234567890", "x", "y", "z"}});
    std::vector<TListReportField> fields{{"A", "Číslo", 300, TJustify::Left, false, {}},
                                         {"B", "Druhý", 400, TJustify::Left, false, {}},
                                         {"C", "Třetí", 800, TJustify::Left, false, {}},
                                         {"D", "Ú", 20, TJustify::Left, false, {}}};
    TListReportOptions o;
    o.values = &rows;
    TListReportFit fit;
    const TReportProject p = BuildListReport(fields, o, &fit);
    EXPECT_TRUE(fit.narrowed);
    EXPECT_TRUE(fit.omitted.isEmpty());
    const TReportBand &detail = Band(p, TBandKind::Detail);
    double widths[4];
    for (int i = 0; i < 4; ++i)
        widths[i] = Find(detail, "DataText" + QString::number(i))->width;
    TReportFont regular;
    const double number = ReportTextWidth(regular, "12345678901234567890");
    EXPECT_NEAR(widths[0], number, 1e-9) << "the widest value still shows whole";
    EXPECT_NEAR(widths[2] / widths[1], 2.0, 1e-9) << "the others keep their proportion";
    EXPECT_NEAR(widths[3], 20 / 76.8, 1e-9) << "a column narrower than the least is never widened";
    EXPECT_NEAR(RightmostEdge(p), RegionWidth(p), 1e-9) << "the columns fill the width";
}

// Past the least widths the last columns are left out, named in the fit, and the
// rest stays within the paper; even ten thousand columns make a report that stores,
// loads and runs.
TEST(ListReportFit, LastColumnsLeftOutOnlyPastTheirLeast)
{
    std::vector<TListReportField> fields;
    QStringList names;
    QStringList row;
    for (int i = 0; i < 10000; ++i) {
        fields.push_back({"F" + QString::number(i), "Sloupec " + QString::number(i), 100, TJustify::Left, false, {}});
        names << "F" + QString::number(i);
        row << QString::number(i);
    }
    const TListSource rows(names, {row});
    TListReportOptions o;
    o.orientation = 0;
    o.values = &rows;
    TListReportFit fit;
    const TReportProject p = BuildListReport(fields, o, &fit);
    EXPECT_EQ(fit.orientation, 0) << "the user's portrait stays";
    ASSERT_FALSE(fit.omitted.isEmpty());
    const int shown = 10000 - int(fit.omitted.size());
    EXPECT_GT(shown, 5);
    EXPECT_EQ(fit.omitted.first(), "Sloupec " + QString::number(shown));
    EXPECT_EQ(fit.omitted.last(), QStringLiteral("Sloupec 9999"));
    EXPECT_FALSE(Find(Band(p, TBandKind::Detail), "DataText" + QString::number(shown)));
    EXPECT_LE(RightmostEdge(p), RegionWidth(p) + 1e-9);
    TReportFont bold;
    bold.bold = true;
    for (int i = 0; i < shown; ++i)
        EXPECT_GE(Find(Band(p, TBandKind::Detail), "DataText" + QString::number(i))->width,
                  ReportTextWidth(bold, "Sloupec " + QString::number(i)) - 1e-9);

    const TReportProject loaded = LoadReportProject(StoreReportProject(p));
    const TPageStream s = RunReport(loaded, "Report1", {{"DataView1", &rows}});
    const QStringList texts = PageTexts(s.pages[0]);
    EXPECT_TRUE(texts.contains("Sloupec " + QString::number(shown - 1)));
    EXPECT_FALSE(texts.contains("Sloupec " + QString::number(shown)));

    // Left to the program, the same list turns to landscape first and keeps more columns.
    o.orientation = 2;
    TListReportFit wide;
    BuildListReport(fields, o, &wide);
    EXPECT_EQ(wide.orientation, 1);
    EXPECT_LT(wide.omitted.size(), fit.omitted.size());
}
