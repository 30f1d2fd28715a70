/*
 * Separates the dialog's widgets, kept in a plain struct, from the QDialog that creates that
 * struct, fills it through setupUi() and reacts to the buttons.
 */
#pragma once

#include <QDialog>

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QSpacerItem;
class QVBoxLayout;

// The form of the quit dialog: a white panel centred by four spacers.
class Ui_QVQuitMessageBoxDialog
{
public:
    // All these pointers are null until setupUi() runs. The struct does not delete what they point
    // to, as Qt's parent and layout ownership does that.
    QGridLayout *gridLayout = nullptr;
    QSpacerItem *verticalSpacerTop = nullptr;
    QSpacerItem *horizontalSpacerLeft = nullptr;
    QSpacerItem *horizontalSpacerRight = nullptr;
    QSpacerItem *verticalSpacerBottom = nullptr;
    QWidget *bgWidget = nullptr;
    QVBoxLayout *verticalLayout = nullptr;
    QLabel *label_title = nullptr;
    QLabel *label_contents = nullptr;
    QHBoxLayout *horizontalLayout = nullptr;
    QPushButton *pushButton_ok = nullptr;
    QPushButton *pushButton_cancel = nullptr;

    void setupUi(QDialog *dialog);
    // Call only after setupUi(); it resets the title and message labels as well as the buttons.
    void retranslateUi(QDialog *dialog);
};

// Asks to confirm quitting: Ok ends it with 1, Cancel with 0.
class QVQuitMessageBoxDialog : public QDialog
{
    Q_OBJECT
public:
    explicit QVQuitMessageBoxDialog(QWidget *parent = nullptr);
    ~QVQuitMessageBoxDialog() override;

    void setTitle(const QString &title);
    void setText(const QString &text);
    void retranslateUi();
    // The form still belongs to the dialog, so do not delete it or keep it longer than the dialog
    // lives.
    Ui_QVQuitMessageBoxDialog *form() const { return ui; }

private slots:
    void onBtn_clicked();
    void onBtn_2_clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    Ui_QVQuitMessageBoxDialog *ui;
};
