#include "dtpicker.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <cmath>

#include "clock.h"
#include "formatsettings.h"

namespace {
// The editor shows the system's short date with its four-digit year and also takes a date
// typed or pasted in any form the program shows: a two-digit year ("13.12.26") means the
// nearest such year, and the lists' day.month.year is read in every locale.
class TDateEditor : public QDateEdit {
public:
    using QDateEdit::QDateEdit;

protected:
    QValidator::State validate(QString &input, int &pos) const override
    {
        const QValidator::State state = QDateEdit::validate(input, pos);
        double value = 0;
        if (state == QValidator::Invalid && ParseDateText(input, value))
            return QValidator::Intermediate; // taken on Enter or when the field is left
        return state;
    }

    // The editor would put back the previous date for a text its sections do not take.
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            takeTypedDate();
        QDateEdit::keyPressEvent(event);
    }
    void focusOutEvent(QFocusEvent *event) override
    {
        takeTypedDate();
        QDateEdit::focusOutEvent(event);
    }

private:
    void takeTypedDate()
    {
        QString text = lineEdit()->text();
        int pos = int(lineEdit()->cursorPosition());
        double value = 0;
        if (QDateEdit::validate(text, pos) == QValidator::Acceptable || !ParseDateText(text, value))
            return;
        QDate date = DoubleToDateTime(value).date();
        // Two digits typed into the year's place read "0026": the year 2026, as "26" is elsewhere.
        if (date.year() < 100)
            date = QDate(ExpandTwoDigitYear(date.year()), date.month(), date.day());
        setDate(date);
    }
};
} // namespace

TDateTimePicker::TDateTimePicker(QWidget *parent) : QWidget(parent)
{
    m_check = new QCheckBox(this);
    m_edit = new TDateEditor(this);
    m_edit->setCalendarPopup(true);
    m_edit->setDisplayFormat(SystemFormats().shortDateFormat);
    m_edit->setMinimumDate(QDate(1900, 1, 1));
    m_edit->setMaximumDate(QDate(9999, 12, 31));
    setFocusProxy(m_edit);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_check);
    layout->addWidget(m_edit, 1);

    connect(m_check, &QCheckBox::toggled, this, [this] {
        updateLook();
        if (!m_updating && OnChange)
            OnChange();
    });
    connect(m_edit, &QDateEdit::dateChanged, this, [this] { editorChanged(); });
    SetDate(std::floor(Now()));
    SetChecked(false);
}

void TDateTimePicker::SetDate(double value)
{
    m_value = value;
    showValue();
}

bool TDateTimePicker::Checked() const { return m_check->isChecked(); }

void TDateTimePicker::SetChecked(bool checked)
{
    m_updating = true;
    m_check->setChecked(checked);
    m_updating = false;
    updateLook();
}

void TDateTimePicker::showValue()
{
    m_updating = true;
    m_edit->setDate(DoubleToDateTime(m_value).date());
    m_updating = false;
}

void TDateTimePicker::editorChanged()
{
    if (m_updating)
        return;
    const QDate date = m_edit->date();
    const double timeOfDay = m_value - std::floor(m_value);
    m_value = EncodeDate(date.year(), date.month(), date.day()) + timeOfDay;
    m_updating = true;
    m_check->setChecked(true);
    m_updating = false;
    updateLook();
    if (OnChange)
        OnChange();
}

void TDateTimePicker::updateLook()
{
    // An unchecked date stays editable but reads as not in use.
    QPalette palette = m_edit->palette();
    palette.setColor(QPalette::Text, Checked() ? this->palette().color(QPalette::Text)
                                               : this->palette().color(QPalette::Disabled, QPalette::Text));
    m_edit->setPalette(palette);
}
