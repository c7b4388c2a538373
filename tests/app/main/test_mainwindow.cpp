// The main window over the simulated line: status display, phone commands, level
// gauges, record commands, the call-type icons and the tray menu.
#include "appfixture.h"

#include <QAbstractButton>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontInfo>
#include <QTranslator>
#include <QDir>
#include <QHeaderView>
#include <QToolButton>
#include <QLabel>
#include <QMenuBar>
#include <QSet>
#include <algorithm>
#include <QImage>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QApplication>
#include <QTest>

#include "CheckCombo.h"
#include "dbgridex.h"
#include "support/manualclock.h"
#include "support/pumpuntil.h"
#include "support/silentwave.h"
#include "support/desktopsandbox.h"
#include "dbfrg.h"
#include "dboutput.h"
#include "outputwindows.h"
#include "outputwriters.h"
#include "reportwindows.h"
#include "reportwindowswidget.h"
#include "rextprev.h"
#include "dtpicker.h"
#include "fltaud.h"
#include "optlist.h"
#include "phonebookwnd.h"
#include "stattmb.h"
#include "deAudioControls.h"
#include "lineservice.h"
#include "udmaudio.h"
#include "udmcd.h"

namespace {

// A sound source of our own: pushes 16-bit stereo frames of given peaks to whatever
// listens, as the wave-in component does during a recording.
class TestSoundSource : public TdeAudioComponent {
public:
    TestSoundSource() : m_subject(this, &m_format)
    {
        m_format.SetDefault();
        m_format.SetChannels(2);
        m_format.SetBitsPerSample(16);
        m_format.SetSamplesPerSec(48000);
        m_format.SetBlockAlign(4);
        m_format.SetAvgBytesPerSec(192000);
    }
    IdeAudioSubject *QueryAudioSubject() override { return &m_subject; }
    void push(int16_t left, int16_t right)
    {
        QByteArray frames;
        for (int i = 0; i < 480; ++i) {
            // Alternating signs: a real wave, the peak is the magnitude.
            const int16_t l = (i % 2) ? left : int16_t(-left);
            const int16_t r = (i % 2) ? right : int16_t(-right);
            frames.append(reinterpret_cast<const char *>(&l), 2);
            frames.append(reinterpret_cast<const char *>(&r), 2);
        }
        m_subject.Notify(&m_subject, frames.constData(), int(frames.size()));
    }

private:
    TdeWaveFormat m_format;
    TdeAudioSubject m_subject;
};

QByteArray smallWave() { return SilentWave(100); }

} // namespace

class MainWindow : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        TSettings s = simulatedSettings();
        s.TAPIAutoCheck = true;
        // No recording unless a test asks for it: the calls are about the display.
        s.AudioInputDevice.clear();
        writeSettings(s);
    }
    // A finished call in the log, with a recording when bytes are given.
    int addCall(int callType, const QString &number, const QByteArray &recording = QByteArray())
    {
        QString file;
        if (!recording.isEmpty()) {
            file = JoinPath(dir.path(), QStringLiteral("rec.wav"));
            EXPECT_TRUE(WriteStringToFile(recording, file));
        }
        const double now = Now();
        app->session->CallData().AddCall(callType, 1, now - 0.01, now, number, file);
        settle();
        // The newest row has the highest identifier.
        TMemTable *table = app->session->CallData().tb_audio;
        const TField &id = table->fieldByName(QStringLiteral("IDAUDIO"));
        int newest = 0;
        for (int record = 0; record < table->physicalCount(); ++record)
            newest = std::max(newest, int(id.asLargeIntAt(record)));
        return newest;
    }
    void goToCall(int id)
    {
        TMemTable *table = app->session->CallData().tb_audio;
        for (table->first(); !table->eof(); table->next()) {
            if (table->fieldByName(QStringLiteral("IDAUDIO")).asInteger() == id)
                return;
        }
        FAIL() << "no call " << id;
    }
};

TEST_F(MainWindow, OneCallRingingInOffersOnlyAnswer)
{
    ASSERT_TRUE(start({QStringLiteral("/simulate")}));
    lineEvent(QStringLiteral("ring 603123456"));
    Tfmaintmb &w = window();
    EXPECT_EQ(w.stb->PanelText(0), QStringLiteral(" Status: Vyzvání příchozí hovor"));
    EXPECT_EQ(w.stb->PanelText(1), QStringLiteral(" Tel. číslo: 603123456"));
    EXPECT_TRUE(w.mm_acceptcall->isEnabled());
    EXPECT_TRUE(w.pm_acceptcall->isEnabled());
    EXPECT_FALSE(w.mm_callnumber->isEnabled());
    EXPECT_FALSE(w.pm_callnumber->isEnabled());
    EXPECT_FALSE(w.mm_hangup->isEnabled());
    EXPECT_FALSE(w.pm_hangup->isEnabled());
    EXPECT_TRUE(w.pmstatus->actions().isEmpty());

    // Answered from the menu: connected, and only hanging up is offered.
    w.mm_acceptcall->trigger();
    settle();
    EXPECT_EQ(w.stb->PanelText(0), QStringLiteral(" Status: Probíhá příchozí hovor"));
    EXPECT_TRUE(w.mm_hangup->isEnabled());
    EXPECT_FALSE(w.mm_acceptcall->isEnabled());
    w.pm_hangup->trigger();
    settle();
    EXPECT_EQ(tapi().CallCount(), 0);
    EXPECT_EQ(w.stb->PanelText(0), QStringLiteral(" Status: V klidu"));
    // A report without number empties the number panel.
    EXPECT_EQ(w.stb->PanelText(1), QString());
    EXPECT_TRUE(w.mm_callnumber->isEnabled());
}

TEST_F(MainWindow, AConnectedCallShowsItsRunningLength)
{
    ASSERT_TRUE(start({QStringLiteral("/simulate")}));
    ManualClock clock(1000, Now());
    Tfmaintmb &w = window();
    lineEvent(QStringLiteral("ring 603123456"));
    EXPECT_EQ(w.stb->PanelText(2), QString()) << "ringing is no conversation yet";
    EXPECT_FALSE(w.tmcalllength->isActive());
    lineEvent(QStringLiteral("answer"));
    EXPECT_EQ(w.stb->PanelText(2), QStringLiteral(" 00:00:00"));
    // A second by second, precise timer keeps it running.
    EXPECT_TRUE(w.tmcalllength->isActive());
    EXPECT_EQ(w.tmcalllength->interval(), 1000);
    EXPECT_EQ(w.tmcalllength->timerType(), Qt::PreciseTimer);
    clock.advance(3725000);
    w.ShowCallLength(); // what each tick does
    EXPECT_EQ(w.stb->PanelText(2), QStringLiteral(" 01:02:05"));
    QLabel *panel = w.stb->Panel(2);
    EXPECT_LE(panel->fontMetrics().horizontalAdvance(panel->text()), panel->contentsRect().width()) << "shown whole";
    lineEvent(QStringLiteral("hangup"));
    EXPECT_EQ(w.stb->PanelText(2), QString());
    EXPECT_FALSE(w.tmcalllength->isActive());
}

TEST_F(MainWindow, TwoCallsFillTheStatusMenuAndDisableThePhone)
{
    ASSERT_TRUE(start({QStringLiteral("/simulate")}));
    lineEvent(QStringLiteral("ring 111"));
    lineEvent(QStringLiteral("ring 222"));
    ASSERT_EQ(tapi().CallCount(), 2);
    Tfmaintmb &w = window();
    EXPECT_TRUE(w.stb->PanelText(0).startsWith(QStringLiteral(" Status(2): ")));
    EXPECT_TRUE(w.stb->PanelText(0).endsWith(QStringLiteral("Vyzvání příchozí hovor")));
    const QList<QAction *> items = w.pmstatus->actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items.at(0)->text(), QStringLiteral("Status[1]: Vyzvání příchozí hovor  111"));
    EXPECT_EQ(items.at(1)->text(), QStringLiteral("Status[2]: Vyzvání příchozí hovor  222"));
    for (QAction *item : {w.mm_callnumber, w.mm_acceptcall, w.mm_hangup, w.pm_callnumber, w.pm_acceptcall, w.pm_hangup})
        EXPECT_FALSE(item->isEnabled()) << item->text().toStdString();

    // A press on the first panel opens the status menu; further right it does not.
    w.stbMouseDown(Qt::LeftButton, w.stb->PanelWidth(0) + 10);
    EXPECT_FALSE(w.pmstatus->isVisible());
    w.stbMouseDown(Qt::LeftButton, 5);
    EXPECT_TRUE(w.pmstatus->isVisible());
    w.pmstatus->hide();

    // One call left, idle on the way out: the count still shows.
    lineEvent(QStringLiteral("hangup #1"));
    EXPECT_EQ(tapi().CallCount(), 1);
    EXPECT_TRUE(w.pmstatus->actions().isEmpty());
}

TEST_F(MainWindow, DialRemembersTheLastNumber)
{
    ASSERT_TRUE(start({QStringLiteral("/simulate")}));
    Tfmaintmb &w = window();
    QStringList offered;
    QString answer = QStringLiteral("777123");
    bool confirm = true;
    w.AskNumber = [&](QString &number) {
        offered.append(number);
        if (confirm)
            number = answer;
        return confirm;
    };
    ASSERT_TRUE(w.mm_callnumber->isEnabled());
    w.mm_callnumber->trigger();
    settle();
    EXPECT_EQ(offered, QStringList{QString()});
    EXPECT_EQ(w.LastNumber, QStringLiteral("777123"));
    ASSERT_EQ(tapi().CallCount(), 1);

    lineEvent(QStringLiteral("ringback"));
    EXPECT_EQ(tapi().CallAt(0)->CallType, 2);
    ASSERT_TRUE(w.pm_hangup->isEnabled());
    w.pm_hangup->trigger();
    settle();
    EXPECT_EQ(tapi().CallCount(), 0);

    // Cancelled: the number stays, nothing is dialled.
    confirm = false;
    w.pm_callnumber->trigger();
    settle();
    EXPECT_EQ(offered.last(), QStringLiteral("777123"));
    EXPECT_EQ(w.LastNumber, QStringLiteral("777123"));
    EXPECT_EQ(tapi().CallCount(), 0);

    // Confirmed empty: remembered as empty, nothing is dialled.
    confirm = true;
    answer.clear();
    w.mm_callnumber->trigger();
    settle();
    EXPECT_EQ(w.LastNumber, QString());
    EXPECT_EQ(tapi().CallCount(), 0);
    EXPECT_TRUE(boxes->calls().isEmpty());
}

TEST_F(MainWindow, RejectedPhoneCommandIsShownWithItsError)
{
    ASSERT_TRUE(start({QStringLiteral("/simulate")}));
    Tfmaintmb &w = window();
    w.AskNumber = [](QString &number) {
        number = QStringLiteral("123");
        return true;
    };
    simulation().injectFault(LineScreenStage::Call, QStringLiteral("lineMakeCall"), LINEERR_OPERATIONFAILED);
    w.mm_callnumber->trigger();
    settle();
    simulation().clearFaults();
    ASSERT_EQ(boxes->calls().size(), 1);
    EXPECT_EQ(boxes->calls().at(0).kind, int(mkError)) << "an error box, with the error icon";
    EXPECT_TRUE(boxes->calls().at(0).text.startsWith(QStringLiteral("Operace neproběhla úspěšně - chyba:\r\n")));
    EXPECT_TRUE(boxes->calls().at(0).text.contains(QStringLiteral("tapi error")));
    EXPECT_EQ(tapi().CallCount(), 0);
}

TEST_F(MainWindow, GaugesFollowThePeaksLiftedBy5000)
{
    ASSERT_TRUE(start({QStringLiteral("/simulate")}));
    Tfmaintmb &w = window();
    EXPECT_FALSE(w.stbleft->isHidden());
    TestSoundSource sound;
    TdeAudioControlSource *level = app->session->Audio().Recorder().LevelSource();
    level->SetAudioSource(&sound);

    sound.push(30000, 0);
    EXPECT_EQ(w.gaugeleft->value(), 35000);
    EXPECT_EQ(w.gaugeright->value(), 5000);
    EXPECT_TRUE(w.stbleft->isHidden());
    EXPECT_EQ(w.gaugeleft->maximum(), 37767);

    sound.push(32767, 100);
    EXPECT_EQ(w.gaugeleft->value(), 37767);
    EXPECT_EQ(w.gaugeright->value(), 5100);

    // A long silence is reported once.
    app->session->Audio().SetSilenceDetection(true);
    app->session->Audio().SetSilenceState(1);
    sound.push(0, 0);
    EXPECT_EQ(w.gaugeleft->value(), 5000);
    EXPECT_EQ(app->session->Audio().SilenceState(), 2);
    EXPECT_EQ(w.StatusMessage(), QStringLiteral("Chyba - zdetekováno dlouhé ticho v aktuální nahrávce."));

    // The run ends: the line name comes back over empty bars.
    level->SetAudioSource(nullptr);
    w.ShowLevel(level);
    EXPECT_FALSE(w.stbleft->isHidden());
    EXPECT_EQ(w.gaugeleft->value(), 0);
    EXPECT_EQ(w.gaugeright->value(), 0);
}

TEST_F(MainWindow, RecordCommandsFollowTheCurrentRow)
{
    ASSERT_TRUE(start({QStringLiteral("/simulate")}));
    Tfmaintmb &w = window();
    // The empty log: nothing to play, save or export.
    EXPECT_FALSE(w.mm_exportrecordings->isEnabled());
    EXPECT_FALSE(w.btn_aud_play->isEnabled());
    EXPECT_FALSE(w.mm_saverecording->isEnabled());
    bool asked = false;
    w.AskExportFolder = [&asked] {
        asked = true;
        return QString();
    };
    w.mm_exportrecordingsClick();
    EXPECT_FALSE(asked);

    const int silent = addCall(5, QStringLiteral("600"));
    const int recorded = addCall(3, QStringLiteral("777"), smallWave());
    ASSERT_GT(recorded, silent);
    EXPECT_TRUE(w.mm_exportrecordings->isEnabled());

    goToCall(silent);
    EXPECT_FALSE(w.btn_aud_play->isEnabled());
    EXPECT_FALSE(w.btn_save->isEnabled());
    EXPECT_FALSE(w.mm_playrecording->isEnabled());
    EXPECT_FALSE(w.mm_saverecording->isEnabled());

    goToCall(recorded);
    EXPECT_TRUE(w.btn_aud_play->isEnabled());
    EXPECT_TRUE(w.btn_save->isEnabled());
    EXPECT_TRUE(w.mm_playrecording->isEnabled());
    EXPECT_TRUE(w.mm_saverecording->isEnabled());

    // Play hands the stored file to the associated program.
    QString opened;
    app->session->CallData().ShellOpen = [&opened](const QString &file) {
        opened = file;
        return true;
    };
    w.btn_aud_play->click();
    EXPECT_EQ(opened, Tdmcd::RecordingFileName(recorded));

    // Save copies it where the user says.
    const QString target = JoinPath(dir.path(), QStringLiteral("saved.wav"));
    w.AskSaveFileName = [&target] { return target; };
    w.btn_save->click();
    EXPECT_EQ(ReadFileToString(target), smallWave());
    EXPECT_TRUE(boxes->calls().isEmpty());

    // Onto a link another user planted: refused, and the box says why.
    const QString victim = JoinPath(dir.path(), QStringLiteral("victim.txt"));
    ASSERT_TRUE(WriteStringToFile("not yours", victim));
    const QString planted = JoinPath(dir.path(), QStringLiteral("planted.wav"));
    ASSERT_TRUE(QFile::link(victim, planted));
    w.AskSaveFileName = [&planted] { return planted; };
    w.btn_save->click();
    ASSERT_EQ(boxes->boxes().size(), 1);
    EXPECT_EQ(boxes->boxes().at(0).text,
              QStringLiteral("Soubor %1 nelze zapsat: je to symbolický odkaz a přes odkaz program nezapisuje.").arg(planted));
    EXPECT_EQ(boxes->boxes().at(0).kind, int(mkError));
    EXPECT_EQ(ReadFileToString(victim), QByteArray("not yours"));
    boxes->clear();

    // Bulk export of the listed calls.
    const QString folder = JoinPath(dir.path(), QStringLiteral("export"));
    ASSERT_TRUE(QDir().mkpath(folder));
    w.AskExportFolder = [&folder] { return folder; };
    w.mm_exportrecordings->trigger();
    EXPECT_EQ(ReadFileToString(JoinPath(folder, QStringLiteral("777_%1.wav").arg(recorded))), smallWave());

    // A stored file removed by hand: the save warns with the identifier.
    boxes->clear();
    ASSERT_TRUE(QFile::remove(Tdmcd::RecordingFileName(recorded)));
    w.mm_saverecording->trigger();
    ASSERT_EQ(boxes->boxes().size(), 1);
    EXPECT_EQ(boxes->boxes().at(0).text, QStringLiteral("Audio soubor ID=%1 nebyl v databázi nalezen.").arg(recorded));
    EXPECT_EQ(boxes->boxes().at(0).kind, int(mkWarning));
}

TEST_F(MainWindow, DeleteQuestionNamesTheCall)
{
    ASSERT_TRUE(start({QStringLiteral("/simulate")}));
    Tfmaintmb &w = window();
    app->session->Phonebook().Put({QStringLiteral("603123456"), QStringLiteral("Jan Novák"), false, false});
    const int id = addCall(3, QStringLiteral("603123456"), smallWave());
    goToCall(id);
    TMemTable *table = app->session->CallData().tb_audio;
    const QString start = table->fieldByName(QStringLiteral("WHENSTART")).displayText();
    ASSERT_FALSE(start.isEmpty());
    boxes->answer(mrNo);
    w.frg_audio->nv->ButtonOf(TDBNavigator::nbDelete)->click();
    settle();
    ASSERT_EQ(boxes->boxes().size(), 1);
    const QString text = boxes->boxes().at(0).text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("Opravdu smazat záznam?\n\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Hovor ID %1 (Příchozí)").arg(id))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Číslo: 603123456 (Jan Novák)"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Začátek: ") + start)) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Smaže se i jeho nahrávka."))) << text.toStdString();
    EXPECT_EQ(boxes->boxes().at(0).buttons, unsigned(mbYes | mbNo));
    EXPECT_EQ(table->recordCount(), 1) << "No keeps the call";
}

TEST_F(MainWindow, CallTypeCellCarriesItsIconOrStaysEmpty)
{
    ASSERT_TRUE(start({QStringLiteral("/simulate")}));
    Tfmaintmb &w = window();
    const int typed = addCall(3, QStringLiteral("1"));
    const int untyped = addCall(0, QStringLiteral("2"));
    TDBGridEx *grid = w.frg_audio->gr;
    const int column = grid->ColumnOfField(QStringLiteral("CALLTYPENAME"));
    ASSERT_GE(column, 0);

    auto draw = [&](int id) {
        TTableModel *model = grid->TableModel();
        int row = -1;
        for (int r = 0; r < model->rowCount(); ++r) {
            if (app->session->CallData().tb_audio->fieldByName(QStringLiteral("IDAUDIO")).asLargeIntAt(model->recordOfRow(r)) == id)
                row = r;
        }
        EXPECT_GE(row, 0);
        QImage image(140, 18, QImage::Format_ARGB32);
        image.fill(Qt::magenta);
        QPainter painter(&image);
        w.frg_audiogrDrawColumnCell(grid, &painter, image.rect(), column, grid->model()->index(row, column), false);
        painter.end();
        return image;
    };
    // Pixels of the icon square that are not the row's background.
    auto iconPixels = [&](const QImage &image) {
        const QRgb background = image.pixel(image.width() - 1, 0);
        int count = 0;
        for (int y = 0; y < 18; ++y)
            for (int x = 5; x < 5 + 18; ++x)
                count += image.pixel(x, y) != background;
        return count;
    };
    const QImage withIcon = draw(typed);
    const QImage empty = draw(untyped);
    EXPECT_GT(iconPixels(withIcon), 20);
    EXPECT_EQ(iconPixels(empty), 0);
    // The whole cell was painted over: nothing of the old content shows.
    EXPECT_NE(empty.pixel(100, 9), QColor(Qt::magenta).rgb());
}

TEST_F(MainWindow, LostLineThatCannotBeRestartedRaisesTheBalloon)
{
    ASSERT_TRUE(start({QStringLiteral("/simulate")}));
    Tfmaintmb &w = window();
    ASSERT_TRUE(tapi().Active);
    lineEvent(QStringLiteral("remove"));
    tapi().CheckLine();
    settle();
    EXPECT_FALSE(tapi().Active);
    EXPECT_EQ(w.stbleft->PanelText(0), QStringLiteral(" Neaktivní TAPI"));
    EXPECT_EQ(w.StatusMessage(), QStringLiteral("Chyba - TAPI zařízení nelze zpětně automaticky zaktivovat!"));
    EXPECT_FALSE(w.mm_callnumber->isEnabled());

    lineEvent(QStringLiteral("restore"));
    tapi().CheckLine();
    settle();
    EXPECT_TRUE(tapi().Active);
    EXPECT_TRUE(w.stbleft->PanelText(0).startsWith(QStringLiteral(" Simulovaná linka 1")));
}

TEST_F(MainWindow, TrayMenuHidesAndOpensTheWindow)
{
    ASSERT_TRUE(start({QStringLiteral("/simulate")}));
    Tfmaintmb &w = window();
    w.SetTrayAvailable(true);
    w.pmctiPopup();
    EXPECT_EQ(w.pm_open->text(), QStringLiteral("Schovat Tembrel Personal"));
    w.pm_open->trigger();
    EXPECT_FALSE(w.isVisible());
    w.pmctiPopup();
    EXPECT_EQ(w.pm_open->text(), QStringLiteral("Otevřít Tembrel Personal"));
    w.pm_open->trigger();
    EXPECT_TRUE(w.isVisible());

    // Minimising puts the window into the tray.
    w.showMinimized();
    settle();
    EXPECT_FALSE(w.isVisible());
}

TEST_F(MainWindow, FilterAndStatisticsCommandsUseTheirDialogs)
{
    ASSERT_TRUE(start({QStringLiteral("/simulate")}));
    Tfmaintmb &w = window();
    addCall(3, QStringLiteral("100"));
    addCall(5, QStringLiteral("200"));
    TMemTable *table = app->session->CallData().tb_audio;
    ASSERT_EQ(table->recordCount(), 2);

    // Only missed calls: the list and the button's hint follow the dialog.
    whenModal([this] {
        TCheckedItems &types = app->ffltaud->ccb_calltype->Items();
        for (int i = 0; i < types.Count(); ++i)
            types.SetItemChecked(i, types.ItemCode(i) == 5);
        app->ffltaud->Button1Click();
    });
    w.frg_audio->spbfilter->click();
    EXPECT_EQ(table->recordCount(), 1);
    EXPECT_EQ(table->fieldByName(QStringLiteral("PHONENUMBER")).asString(), QStringLiteral("200"));
    EXPECT_EQ(w.frg_audio->spbfilter->toolTip(), app->ffltaud->FilterDescription());
    EXPECT_FALSE(w.frg_audio->spbfilter->toolTip().startsWith(QStringLiteral("Typ hovoru: Všechny")));

    // A cancelled dialog leaves the filter as it was.
    const QString hint = w.frg_audio->spbfilter->toolTip();
    whenModal([this] { app->ffltaud->reject(); });
    w.frg_audio->spbfilter->click();
    EXPECT_EQ(table->recordCount(), 1);
    EXPECT_EQ(w.frg_audio->spbfilter->toolTip(), hint);

    // The statistics window shows the call types with the list's icons.
    bool shown = false;
    whenModal([this, &shown] {
        shown = app->fstattmb->isVisible();
        app->fstattmb->reject();
    });
    w.mm_statistics->trigger();
    EXPECT_TRUE(shown);
    EXPECT_TRUE(bool(app->fstattmb->frg_stat->gr->OnDrawColumnCell));
    EXPECT_TRUE(boxes->calls().isEmpty());
}

TEST_F(MainWindow, PlayWithoutAssociatedProgramSaysSo)
{
    DesktopSandbox desktop;
    ASSERT_TRUE(desktop.isValid());
    ASSERT_TRUE(start({QStringLiteral("/simulate")}));
    Tfmaintmb &w = window();
    const int recorded = addCall(3, QStringLiteral("777"), smallWave());
    goToCall(recorded);
    ASSERT_TRUE(w.btn_aud_play->isEnabled());
    w.btn_aud_play->click();
    ASSERT_EQ(boxes->boxes().size(), 1);
    EXPECT_EQ(boxes->boxes().at(0).text, QStringLiteral("Nepodařilo se najít program asociovaný k přehrávání!"));
    EXPECT_EQ(boxes->boxes().at(0).kind, int(mkError));
}

TEST_F(MainWindow, TrayClickTogglesAndDoubleClickShows)
{
    ASSERT_TRUE(start({QStringLiteral("/simulate")}));
    Tfmaintmb &w = window();
    w.SetTrayAvailable(true);
    ASSERT_TRUE(w.isVisible());
    w.ctiActivated(QSystemTrayIcon::Trigger);
    EXPECT_FALSE(w.isVisible());
    w.ctiActivated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(w.isVisible());

    // A double click comes as a click and then the double click: shown at the end,
    // from hidden and from shown alike.
    for (bool hiddenFirst : {true, false}) {
        if (hiddenFirst)
            w.hide();
        w.ctiActivated(QSystemTrayIcon::Trigger);
        w.ctiActivated(QSystemTrayIcon::DoubleClick);
        settle();
        EXPECT_TRUE(w.isVisible()) << "hidden first: " << hiddenFirst;
    }
}

TEST_F(MainWindow, WithoutTrayMessagesLeaveTheCallStateInSight)
{
    ASSERT_TRUE(start({QStringLiteral("/simulate")}));
    Tfmaintmb &w = window();
    w.SetTrayAvailable(false);
    lineEvent(QStringLiteral("ring 603123456"));
    lineEvent(QStringLiteral("answer"));
    const QString state = w.stb->PanelText(0);
    ASSERT_TRUE(state.startsWith(QStringLiteral(" Status: ")));
    w.ShowErrorBalloon(QStringLiteral("Chyba - zdetekováno dlouhé ticho v aktuální nahrávce."), 15);
    EXPECT_EQ(w.StatusMessage(), QStringLiteral("Chyba - zdetekováno dlouhé ticho v aktuální nahrávce."));
    EXPECT_EQ(w.stbinfo->text(), w.StatusMessage());
    EXPECT_TRUE(w.stbinfo->isVisibleTo(&w));
    EXPECT_EQ(w.stb->PanelText(0), state);
    EXPECT_EQ(w.stb->PanelText(1), QStringLiteral(" Tel. číslo: 603123456"));
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(w.stb->Panel(i)->isVisibleTo(&w)) << "panel " << i;
    EXPECT_TRUE(w.stb->currentMessage().isEmpty());
}

TEST_F(MainWindow, AnActiveFilterShowsInTheStatusBar)
{
    ASSERT_TRUE(start({QStringLiteral("/simulate")}));
    Tfmaintmb &w = window();
    EXPECT_EQ(w.stbinfo->text(), QString());
    EXPECT_FALSE(w.frg_audio->spbfilter->font().bold());
    auto applyTypes = [this, &w](int onlyCode) {
        whenModal([this, onlyCode] {
            TCheckedItems &types = app->ffltaud->ccb_calltype->Items();
            for (int i = 0; i < types.Count(); ++i)
                types.SetItemChecked(i, onlyCode == 0 || types.ItemCode(i) == onlyCode);
            app->ffltaud->Button1Click();
        });
        w.frg_audio->spbfilter->click();
    };
    applyTypes(5);
    EXPECT_EQ(w.stbinfo->text(), QStringLiteral("Filtr: Typ hovoru: Zmeškaný"));
    EXPECT_TRUE(w.frg_audio->spbfilter->font().bold());

    // A passing message goes over the filter for its time only.
    w.SetTrayAvailable(false);
    w.ShowErrorBalloon(QStringLiteral("zpráva"), 0);
    EXPECT_EQ(w.stbinfo->text(), QStringLiteral("zpráva"));
    PumpUntil([&] { return w.StatusMessage().isEmpty(); }, 10000, 50);
    EXPECT_EQ(w.stbinfo->text(), QStringLiteral("Filtr: Typ hovoru: Zmeškaný"));

    applyTypes(0);
    EXPECT_EQ(w.stbinfo->text(), QString());
    EXPECT_FALSE(w.frg_audio->spbfilter->font().bold());
}

TEST_F(MainWindow, StartsOnTheNewestCall)
{
    ASSERT_TRUE(start({QStringLiteral("/simulate")}));
    addCall(3, QStringLiteral("100"));
    addCall(2, QStringLiteral("200"));
    const int newest = addCall(5, QStringLiteral("300"));
    app.reset();

    ASSERT_TRUE(start({QStringLiteral("/simulate")}));
    TMemTable *table = app->session->CallData().tb_audio;
    ASSERT_EQ(table->recordCount(), 3);
    EXPECT_EQ(table->fieldByName(QStringLiteral("IDAUDIO")).asInteger(), newest);
    EXPECT_EQ(window().frg_audio->gr->CurrentRow(), 0);
}

TEST_F(MainWindow, MenusOpenWithTheirOwnAltLetters)
{
    ASSERT_TRUE(start({QStringLiteral("/simulate")}));
    QSet<QChar> letters;
    for (QAction *menu : window().menuBar()->actions()) {
        const QString text = menu->text();
        const int amp = int(text.indexOf(QLatin1Char('&')));
        ASSERT_GE(amp, 0) << text.toStdString();
        ASSERT_LT(amp + 1, text.size());
        const QChar letter = text.at(amp + 1).toLower();
        EXPECT_FALSE(letters.contains(letter)) << text.toStdString();
        // Alt+X ends the program.
        EXPECT_NE(letter, QLatin1Char('x'));
        letters.insert(letter);
    }
    EXPECT_EQ(letters.size(), 5);
}

TEST_F(MainWindow, PhonebookOpensFromTheMenuAndItsNewsReachTheUser)
{
    // A damaged phonebook is told at start; the program runs without names.
    ASSERT_TRUE(WriteStringToFile("603123456\tJan\tX\n", JoinPath(dir.path(), QStringLiteral("phonebook.txt"))));
    ASSERT_TRUE(start({QStringLiteral("/simulate")}));
    Tfmaintmb &w = window();
    w.SetTrayAvailable(false);
    settle();
    EXPECT_EQ(w.StatusMessage(),
              QStringLiteral("Chyba - telefonní seznam nelze načíst: Telefonní seznam je poškozen na řádku 1: neznámá značka \"X\""));

    // What the old-recordings setting removed shows the same way.
    emit app->session->recordingsRemoved(QStringLiteral("Odstraněny 2 staré nahrávky (1.5 MB)."));
    EXPECT_EQ(w.StatusMessage(), QStringLiteral("Odstraněny 2 staré nahrávky (1.5 MB)."));

    app->session->Phonebook().Put({QStringLiteral("603123456"), QStringLiteral("Jan Novák"), false, false});
    QString title;
    int rows = -1;
    whenModal([&] {
        if (auto *phonebook = dynamic_cast<Tfphonebook *>(QApplication::activeModalWidget())) {
            title = phonebook->windowTitle();
            rows = phonebook->lv_entries->topLevelItemCount();
            phonebook->btn_close->click();
        }
    });
    ASSERT_EQ(w.mm_phonebook->text(), QStringLiteral("Telefonní se&znam"));
    w.mm_phonebook->trigger();
    EXPECT_EQ(title, QStringLiteral("Telefonní seznam"));
    EXPECT_EQ(rows, 1);
}

// Pictures of the windows for a look by eye, written where TEMBREL_SCREENSHOT_DIR points
// (run under a display: QT_QPA_PLATFORM=xcb xvfb-run ...). The checks hold either way.
TEST_F(MainWindow, WindowsInCzechAfterALayoutRoundTrip)
{
    const QString folder = qEnvironmentVariable("TEMBREL_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "TEMBREL_SCREENSHOT_DIR names no folder for the pictures";
    QTranslator *translator = InstallToolkitTranslations();
    ASSERT_NE(translator, nullptr);
    auto save = [&folder](QWidget *widget, const char *name) {
        QCoreApplication::processEvents();
        EXPECT_TRUE(widget->grab().save(folder + QLatin1Char('/') + QLatin1String(name))) << name;
    };

    ASSERT_TRUE(start({QStringLiteral("/simulate")}));
    addCall(3, QStringLiteral("603111222"), smallWave());
    addCall(2, QStringLiteral("777000111"));
    addCall(5, QStringLiteral("602555444"));
    const int fontSize = QFontInfo(window().frg_audio->gr->font()).pixelSize();
    window().frg_audio->Uloitnastavensloupc1->trigger();
    app.reset();

    ASSERT_TRUE(start({QStringLiteral("/simulate")}));
    Tfmaintmb &w = window();
    w.show();
    settle();
    EXPECT_EQ(QFontInfo(w.frg_audio->gr->font()).pixelSize(), fontSize);
    save(&w, "main.png");

    app->foptlist->show();
    settle();
    save(app->foptlist.get(), "settings.png");
    app->foptlist->hide();

    QFileDialog files(&w, QStringLiteral("Uložit nahrávku"));
    files.setOption(QFileDialog::DontUseNativeDialog);
    files.setAcceptMode(QFileDialog::AcceptSave);
    files.setNameFilter(QStringLiteral("audio soubory (*.wav)"));
    files.setDirectory(dir.path());
    files.show();
    settle();
    save(&files, "filedialog.png");
    for (QDialogButtonBox *buttons : files.findChildren<QDialogButtonBox *>())
        for (QAbstractButton *button : buttons->buttons())
            EXPECT_NE(button->text(), QStringLiteral("Cancel"));
    files.hide();

    app->ffltaud->show();
    settle();
    save(app->ffltaud.get(), "filter.png");
    app->ffltaud->hide();

    QCoreApplication::removeTranslator(translator);
    delete translator;
}

// At its first size the window shows every column of the list whole and the status bar's
// texts of a call from a named number without cutting them.
TEST_F(MainWindow, DefaultSizeShowsColumnsAndStatusWhole)
{
    ASSERT_TRUE(start({QStringLiteral("/simulate")}));
    Tfmaintmb &w = window();
    app->session->Phonebook().Put({QStringLiteral("603123456"), QStringLiteral("Jan Novák"), false, false});
    w.show();
    settle();
    TDBGridEx *grid = w.frg_audio->gr;
    QHeaderView *header = grid->horizontalHeader();
    const int name = grid->ColumnOfField(QStringLiteral("PHONENAME"));
    ASSERT_GE(name, 0);
    for (int i = 0; i < header->count(); ++i) {
        if (header->isSectionHidden(i))
            continue;
        EXPECT_LE(header->sectionViewportPosition(i) + header->sectionSize(i), grid->viewport()->width())
            << "column " << i << " runs out of the window";
    }
    lineEvent(QStringLiteral("ring 603123456"));
    lineEvent(QStringLiteral("answer"));
    settle();
    EXPECT_EQ(w.stb->PanelText(1), QStringLiteral(" Tel. číslo: 603123456 (Jan Novák)"));
    for (int i = 0; i < w.stb->PanelCount(); ++i) {
        auto *panel = static_cast<TElidingLabel *>(w.stb->Panel(i));
        EXPECT_FALSE(panel->Elided()) << "panel " << i << ": " << panel->text().toStdString();
        EXPECT_LE(panel->geometry().right(), w.stb->rect().right()) << "panel " << i;
    }
    // A text longer than any panel ends in "…" and shows whole in its tip.
    w.stb->SetPanelText(1, QStringLiteral(" Tel. číslo: 603123456 (") + QString(60, QLatin1Char('x')) + QLatin1Char(')'));
    settle();
    EXPECT_TRUE(static_cast<TElidingLabel *>(w.stb->Panel(1))->Elided());
    EXPECT_LE(w.stb->Panel(1)->geometry().right(), w.stb->rect().right());
    // So does a long filter beside them, without pushing anything out of the bar.
    w.stbinfo->setText(QStringLiteral("Filtr: Datum hovoru od: 13.12.2026 do: 14.12.2026, Typ hovoru: Příchozí, "
                                      "Odchozí, Zmeškaný, Linka od 1 do 9999"));
    settle();
    EXPECT_TRUE(w.stbinfo->Elided());
    EXPECT_LE(w.stbinfo->geometry().right(), w.stb->rect().right());
    EXPECT_LE(w.width(), 900) << "the window keeps its size";
}

TEST_F(MainWindow, ADateFilterShowsWholeAtTheDefaultSize)
{
    ASSERT_TRUE(start({QStringLiteral("/simulate")}));
    Tfmaintmb &w = window();
    w.SetTrayAvailable(false);
    w.show();
    settle();
    whenModal([this] {
        app->ffltaud->dtpfrom->SetChecked(true);
        app->ffltaud->dtpto->SetChecked(true);
        app->ffltaud->Button1Click();
    });
    w.frg_audio->spbfilter->click();
    settle();
    ASSERT_TRUE(w.stbinfo->text().startsWith(QStringLiteral("Filtr: "))) << w.stbinfo->text().toStdString();
    EXPECT_FALSE(w.stbinfo->Elided()) << w.stbinfo->text().toStdString() << " in " << w.stbinfo->contentsRect().width()
                                      << " pixels";
    EXPECT_LE(w.stbinfo->geometry().right(), w.stb->rect().right());
}

TEST_F(MainWindow, LineNamePanelLiesWithinItsBar)
{
    ASSERT_TRUE(start({QStringLiteral("/simulate")}));
    Tfmaintmb &w = window();
    w.show();
    settle();
    ASSERT_TRUE(w.stbleft->PanelText(0).startsWith(QStringLiteral(" Simulovaná linka 1")));
    QRect used;
    for (int i = 0; i < w.stbleft->PanelCount(); ++i) {
        QLabel *panel = w.stbleft->Panel(i);
        if (!panel->isVisibleTo(&w))
            continue;
        EXPECT_FALSE(used.intersects(panel->geometry())) << "panel " << i << " lies over another";
        EXPECT_LE(panel->geometry().right(), w.stbleft->rect().right()) << "panel " << i;
        used |= panel->geometry();
    }
    EXPECT_FALSE(used.isEmpty());
    // A long line name (a SIP line with its address) stays within the bar and ends in "…".
    w.stbleft->SetPanelText(0, QStringLiteral(" SIP linka 1 #sip:someone.with.a.long.name@pbx.example.net"));
    settle();
    auto *name = static_cast<TElidingLabel *>(w.stbleft->Panel(0));
    EXPECT_TRUE(name->Elided());
    EXPECT_LE(name->geometry().right(), w.stbleft->rect().right());
    EXPECT_LT(w.Panel2->geometry().right(), w.stb->geometry().left()) << "the line's bar stays left of the status";
}

// From the call list's output button to the preview of the log: the definition
// dialog opens (no templates yet), type 0 generates, the preview shows the pages.
TEST_F(MainWindow, OutputButtonPreviewsTheCallLog)
{
    // What the program's entry installs before the main window.
    InstallOutputDialogs();
    struct Uninstall {
        ~Uninstall()
        {
            Tfrg::SetOutputFactory(nullptr);
            SetOutputWindows(nullptr);
            SetReportWindows(nullptr);
            SetReportPrompts(nullptr);
        }
    } uninstall;
    EXPECT_NE(dynamic_cast<TReportPromptsWidget *>(&ReportPrompts()), nullptr)
        << "the preview's progress window and page input are the shared small windows";
    ASSERT_TRUE(start({QStringLiteral("/simulate")}));
    Tfmaintmb &w = window();
    for (int i = 0; i < 70; ++i)
        addCall(2 + i % 4, QStringLiteral("602 111 %1").arg(i, 3, 10, QLatin1Char('0')));
    ASSERT_EQ(app->session->CallData().tb_audio->recordCount(), 70);

    // Each step waits for its modal window; the timers end with the test.
    QTimer dialogPoll, previewPoll;
    int pages = 0;
    QString caption, firstPage;
    bool dialogShown = false;
    QObject::connect(&previewPoll, &QTimer::timeout, [&] {
        auto *preview = dynamic_cast<Tfrextprev *>(QApplication::activeModalWidget());
        if (!preview)
            return;
        previewPoll.stop();
        pages = preview->PageCount();
        caption = preview->windowTitle();
        for (const TPageText &t : preview->Pages().pages[0].texts)
            firstPage += t.text + QLatin1Char('|');
        if (qEnvironmentVariableIsSet("TEMBREL_KEEP_RENDER"))
            preview->grab().save(qEnvironmentVariable("TEMBREL_KEEP_RENDER") + QStringLiteral("/calllog-preview.png"));
        QTest::keyClick(preview, Qt::Key_Escape);
    });
    QObject::connect(&dialogPoll, &QTimer::timeout, [&] {
        auto *dialog = dynamic_cast<Tfdboutput *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        dialogPoll.stop();
        dialogShown = true;
        dialog->SetOutputType(otPreview);
        previewPoll.start(10);
        dialog->Button1->click();
        previewPoll.stop();
        dialog->Button2->click();
    });
    dialogPoll.start(10);
    w.frg_audio->spboutput->click();
    ASSERT_TRUE(dialogShown);
    EXPECT_EQ(pages, 2);
    EXPECT_EQ(caption, QStringLiteral("Náhled - Tembrel Personal - Výpis"));
    // The first four visible columns of the list, with their captions and values.
    for (const QString &expected : {QStringLiteral("Výpis|"), QStringLiteral("|ID|"), QStringLiteral("|Typ hovoru|"),
                                    QStringLiteral("|Linka|"), QStringLiteral("|Začátek hovoru|"),
                                    QStringLiteral("|Příchozí|"), QStringLiteral("|Strana 1/2|")})
        EXPECT_TRUE(firstPage.contains(expected)) << expected.toStdString() << " in " << firstPage.toStdString();
    EXPECT_TRUE(boxes->calls().isEmpty());
}

TEST_F(MainWindow, AMessageCutToTheWindowOpensWholeFromThePanelAndTheBalloon)
{
    ASSERT_TRUE(start({QStringLiteral("/simulate")}));
    Tfmaintmb &w = window();
    const QString text = QStringLiteral("Nahrávka hovoru ID=1 je neúplná: Chyba při zápisu nahrávky, nahrávka je neúplná: "
                                        "Soubor /home/uzivatel/.local/share/tembrel/nahravky/00000001.wav nelze zapsat: "
                                        "na disku není volné místo.");

    // Without a tray the status bar carries it, cut at the default size, whole in its tip and on a click.
    w.SetTrayAvailable(false);
    w.ShowErrorBalloon(text, 15);
    ASSERT_EQ(w.StatusMessage(), text);
    EXPECT_TRUE(w.stbinfo->Elided());
    EXPECT_EQ(w.stbinfo->toolTip(), text);
    boxes->clear();
    QTest::mouseClick(w.stbinfo, Qt::LeftButton);
    ASSERT_EQ(boxes->boxes().size(), 1);
    EXPECT_EQ(boxes->boxes().first().text, text);
    EXPECT_EQ(boxes->boxes().first().kind, int(mkError));

    // With a tray the balloon carries it; a click on the balloon opens it whole too.
    boxes->clear();
    w.SetTrayAvailable(true);
    w.ShowInfoBalloon(QStringLiteral("Staré nahrávky byly odstraněny."), 15);
    emit w.cti->messageClicked();
    ASSERT_EQ(boxes->boxes().size(), 1);
    EXPECT_EQ(boxes->boxes().first().text, QStringLiteral("Staré nahrávky byly odstraněny."));
    EXPECT_EQ(boxes->boxes().first().kind, int(mkInformation));

    // The filter shown after the message has no box behind it.
    boxes->clear();
    w.SetTrayAvailable(false);
    w.ShowErrorBalloon(QStringLiteral("zpráva"), 0);
    PumpUntil([&] { return w.StatusMessage().isEmpty(); }, 10000, 50);
    QTest::mouseClick(w.stbinfo, Qt::LeftButton);
    EXPECT_TRUE(boxes->boxes().isEmpty());
}
