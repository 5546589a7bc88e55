#pragma once
// The numeric entry field of the dialogs: an edit whose text is the value,
// with optional bounds, integer/float/hex forms and a two-half spin button.
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

namespace kv {
class ExTimer;
}

// A windowless two-half button: diagonal split (default) or two stacked halves.
class TExSpinButton : public QWidget
{
    Q_OBJECT
public:
    enum TrSpinButtonStyle { sbsDefault, sbsClassic };
    enum Half { shNone = 0, shTop = 1, shBottom = 2 };

    explicit TExSpinButton(QWidget *parent = nullptr);

    // The half under (x, y): diagonal: bottom below the line from the
    // bottom-left to the top-right corner; classic: bottom below the middle.
    static Half HalfAt(TrSpinButtonStyle style, int w, int h, int x, int y);

    TrSpinButtonStyle ButtonStyle() const { return m_style; }
    void setButtonStyle(TrSpinButtonStyle s);
    QImage UpGlyph() const { return m_up; }
    void setUpGlyph(const QImage &img);
    QImage DownGlyph() const { return m_down; }
    void setDownGlyph(const QImage &img);
    QWidget *FocusControl() const { return m_focus; }
    void setFocusControl(QWidget *w) { m_focus = w; }
    Half PressedHalf() const { return m_pressed; }

signals:
    void topClick();
    void bottomClick();

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    void fire(Half h);
    void repeatTick();
    void setPressed(Half h);

    TrSpinButtonStyle m_style = sbsDefault;
    QImage m_up, m_down;
    QPointer<QWidget> m_focus;
    Half m_pressed = shNone, m_pressHalf = shNone;
    bool m_dragging = false;
    kv::ExTimer *m_repeat = nullptr;
};

// The up-down control: two stacked arrow buttons drawn by the style. A press
// clicks once at once, then repeats (400 ms, then every 100 ms) while held.
class TExUpDown : public QWidget
{
    Q_OBJECT
public:
    enum TUDBtnType { btNext, btPrev };

    explicit TExUpDown(QWidget *parent = nullptr);
    // The button under (x, y): the upper half is the next one.
    TUDBtnType ButtonAt(int y) const { return y < height() / 2 ? btNext : btPrev; }
    bool Pressed() const { return m_pressed; }

signals:
    void Click(TExUpDown::TUDBtnType button);

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    bool m_pressed = false;
    TUDBtnType m_button = btNext;
    kv::ExTimer *m_repeat = nullptr;
};

class TExSpinEdit : public QLineEdit
{
    Q_OBJECT
public:
    enum TValueType { vtInteger, vtFloat, vtHex };
    enum TSpinButtonKind { bkStandard, bkDiagonal, bkClassic };

    explicit TExSpinEdit(QWidget *parent = nullptr);
    ~TExSpinEdit() override;

    // Reading gives the number typed, bounds or not (MinValue for empty text
    // or text that is no number); writing holds the number within the bounds.
    // A greyed field typed out of range (or left empty) reads as its last
    // sound value: the one the program wrote or the field was left with.
    // "," typed or pasted becomes the program's "."; a whole-number field
    // reads a fraction rounded (RoundFraction) or tells of it (OutOfRange).
    // A field typed out of range keeps its text until it is put right: every
    // road that stores a field checks it first (CheckRanges).
    double Value() const;
    void setValue(double v);
    // Value as a whole number (halves to even), held within 32 bits, never
    // wrapped; out of range only when OutOfRange says so.
    int IntValue() const;
    // The typed number lies beyond the bounds (or, for whole numbers, beyond
    // 32 bits), or the text is no number at all (Value reads MinValue);
    // empty is not, and neither is a greyed field, which is not in use.
    bool OutOfRange() const;
    // What a dialog tells the user of such a number: "Введите число от 0 до 1000."
    QString RangeText() const;
    // The text of the label whose buddy the field is ("Толщина линий реза"), or empty.
    QString Caption() const;
    // RangeText under the caption, when the field has one: what every road out of it tells.
    QString RangeMessage() const;
    // Turns the pages (tabs, stacked pages) that hide the field to it.
    void BringIntoView();
    // The first enabled spin edit beneath `root` typed out of range.
    static TExSpinEdit *FirstOutOfRange(const QWidget *root);
    // A road that stores the fields of a dialog: false, after the message
    // (with the field's caption when it has one), with the field turned to
    // and focused, when a spin edit of the dialog is typed out of range.
    static bool CheckRanges(QWidget *dialog);
    TValueType ValueType() const { return m_type; }
    void setValueType(TValueType t);
    double MinValue() const { return m_min; }
    void setMinValue(double v);
    double MaxValue() const { return m_max; }
    void setMaxValue(double v);
    bool CheckMinValue() const { return m_checkMin; }
    void setCheckMinValue(bool v);
    bool CheckMaxValue() const { return m_checkMax; }
    void setCheckMaxValue(bool v);
    double Increment() const { return m_increment; }
    void setIncrement(double v) { m_increment = v; }
    // The field's value is rounded to the nearest whole number (halves to
    // even): a fraction typed into it is read so, not told.
    bool RoundFraction() const { return m_roundFraction; }
    void setRoundFraction(bool v) { m_roundFraction = v; }
    int Decimal() const { return m_decimal; }
    void setDecimal(int d);
    bool EditorEnabled() const { return m_editorEnabled; }
    void setEditorEnabled(bool v);
    bool ArrowKeys() const { return m_arrowKeys; }
    void setArrowKeys(bool v) { m_arrowKeys = v; }
    TSpinButtonKind ButtonKind() const { return m_kind; }
    void setButtonKind(TSpinButtonKind k);
    TExSpinButton *Button() const { return m_button; }   // none with bkStandard
    TExUpDown *UpDown() const { return m_upDown; }        // only with bkStandard

    // The value within the bounds that apply (below the minimum first).
    double ClampValue(double v) const;
    virtual bool AcceptsChar(QChar c) const;
    virtual void StepUp();
    virtual void StepDown();

signals:
    void Change();          // the text changed (not while a step writes it)
    void topClicked();      // after every step up
    void bottomClicked();   // after every step down

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    // Tab and Shift+Tab: a number beyond the bounds is told and kept.
    bool focusNextPrevChild(bool next) override;
    void resizeEvent(QResizeEvent *e) override;
    void changeEvent(QEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dropEvent(QDropEvent *e) override;

private:
    // The number the text holds before any bound (MinValue when it is none).
    // `number` (optional): false for text that is neither empty nor a number
    // the field takes; `fractional`: a fraction in a field that tells of it.
    double typedValue(bool *number = nullptr, bool *fractional = nullptr) const;
    // OutOfRange of the text, whether the field is in use or not.
    bool typedOutOfRange() const;
    void keepSound();
    double limited(double v) const;
    void step(double delta, bool up);
    void rebuildButton();
    void arrangeButton();
    bool autoCheck() const { return m_min != 0 || m_max != 0; }

    TValueType m_type = vtInteger;
    double m_min = 0, m_max = 0, m_increment = 1.0;
    bool m_checkMin = false, m_checkMax = false;
    bool m_autoMin = true, m_autoMax = true;
    int m_decimal = 2;
    bool m_editorEnabled = true, m_arrowKeys = true, m_roundFraction = false;
    TSpinButtonKind m_kind = bkDiagonal;
    bool m_stepping = false;
    double m_sound = 0;   // the last sound value written or left in the field
    QWidget *m_panel = nullptr;
    TExSpinButton *m_button = nullptr;
    TExUpDown *m_upDown = nullptr;
};
