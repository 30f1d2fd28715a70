/*
 * Builds and runs a confirm dialog: a fixed-size white panel in the middle of a half-transparent
 * black veil. The constructor has the form create the widgets, then sets size, shadow and button
 * texts and connects the buttons. A button click ends the dialog through done(), and its result
 * code tells the caller which one it was. Callers fill in the title and message before showing it.
 */
#include "ui/toolkit/qvquitmessageboxdialog.h"

#include <QCoreApplication>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

void Ui_QVQuitMessageBoxDialog::setupUi(QDialog *dialog)
{
    // Keeps a name that was set before the call.
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("QVQuitMessageBoxDialog"));
    dialog->resize(400, 300);

    gridLayout = new QGridLayout(dialog);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    // The four spacers surround cell (1, 1) of a 3x3 grid and take up the spare room, which keeps
    // the panel centred.
    verticalSpacerTop = new QSpacerItem(20, 87, QSizePolicy::Minimum, QSizePolicy::Expanding);
    gridLayout->addItem(verticalSpacerTop, 0, 1, 1, 1);
    horizontalSpacerLeft = new QSpacerItem(102, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    gridLayout->addItem(horizontalSpacerLeft, 1, 0, 1, 1);
    horizontalSpacerRight = new QSpacerItem(102, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    gridLayout->addItem(horizontalSpacerRight, 1, 2, 1, 1);
    verticalSpacerBottom = new QSpacerItem(20, 87, QSizePolicy::Minimum, QSizePolicy::Expanding);
    gridLayout->addItem(verticalSpacerBottom, 2, 1, 1, 1);

    bgWidget = new QWidget(dialog);
    bgWidget->setObjectName(QStringLiteral("bgWidget"));
    bgWidget->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);\n"
                                           "QWidget#bgWidget\n"
                                           "{\n"
                                           "\tborder-width: 2px;\n"
                                           "    border-radius: 8px;\n"
                                           "\tborder-color: rgb(189, 189, 189);\n"
                                           "}"));

    verticalLayout = new QVBoxLayout(bgWidget);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    label_title = new QLabel(bgWidget);
    label_title->setObjectName(QStringLiteral("label_title"));
    verticalLayout->addWidget(label_title);
    label_contents = new QLabel(bgWidget);
    label_contents->setObjectName(QStringLiteral("label_contents"));
    label_contents->setWordWrap(true);
    verticalLayout->addWidget(label_contents);

    // Created without a parent, because addLayout() below makes it part of verticalLayout.
    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    pushButton_ok = new QPushButton(bgWidget);
    pushButton_ok->setObjectName(QStringLiteral("pushButton_ok"));
    horizontalLayout->addWidget(pushButton_ok);
    pushButton_cancel = new QPushButton(bgWidget);
    pushButton_cancel->setObjectName(QStringLiteral("pushButton_cancel"));
    horizontalLayout->addWidget(pushButton_cancel);
    horizontalLayout->setStretch(0, 1);
    horizontalLayout->setStretch(1, 1);
    verticalLayout->addLayout(horizontalLayout);
    // Title, message and button row share the height 1:2:1 as far as their size limits allow, so
    // 200 pixels would split into 50, 100 and 50.
    verticalLayout->setStretch(0, 1);
    verticalLayout->setStretch(1, 2);
    verticalLayout->setStretch(2, 1);

    gridLayout->addWidget(bgWidget, 1, 1, 1, 1);

    // Has to follow the creation of the labels and buttons, since it uses their pointers without a
    // check.
    retranslateUi(dialog);
    // Connects only slots named on_<object>_<signal>. The dialog's slots do not follow that
    // pattern, so its constructor connects them by hand.
    QMetaObject::connectSlotsByName(dialog);
}

void Ui_QVQuitMessageBoxDialog::retranslateUi(QDialog *dialog)
{
    dialog->setWindowTitle(QCoreApplication::translate("QVQuitMessageBoxDialog", "Dialog"));
    // Both labels keep this filler text until setTitle() and setText() are called.
    label_title->setText(QCoreApplication::translate("QVQuitMessageBoxDialog", "TextLabel"));
    label_contents->setText(QCoreApplication::translate("QVQuitMessageBoxDialog", "TextLabel"));
    pushButton_ok->setText(QCoreApplication::translate("QVQuitMessageBoxDialog", "Yes"));
    pushButton_cancel->setText(QCoreApplication::translate("QVQuitMessageBoxDialog", "Cancel"));
}

QVQuitMessageBoxDialog::QVQuitMessageBoxDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui_QVQuitMessageBoxDialog)
{
    // Must come first: every use of ui's widgets below needs them to exist.
    ui->setupUi(this);
    // This replaces all the flags, including the dialog window type, so with a parent the dialog
    // sits inside it and (0, 0) is the parent's corner.
    setWindowFlags(Qt::FramelessWindowHint);
    move(0, 0);
    // In the 1024x720 dialog this leaves 424 pixels across and 464 down for the spacers and
    // margins around the panel.
    ui->bgWidget->setFixedSize(600, 256);
    // Holds only until showEvent() sets the final height.
    resize(1024, 1024);
    hide();
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(20);
    // The panel takes ownership of the effect here.
    ui->bgWidget->setGraphicsEffect(shadow);
    // Replaces the "Yes" that the form's own retranslateUi() has just set.
    ui->pushButton_ok->setText(tr("Ok"));
    ui->pushButton_cancel->setText(tr("Cancel"));
    connect(ui->pushButton_ok, &QPushButton::clicked, this, &QVQuitMessageBoxDialog::onBtn_clicked);
    connect(ui->pushButton_cancel, &QPushButton::clicked, this, &QVQuitMessageBoxDialog::onBtn_2_clicked);
}

QVQuitMessageBoxDialog::~QVQuitMessageBoxDialog()
{
    // Frees only the struct of pointers; the widgets belong to the dialog's object tree and go
    // with it.
    delete ui;
}

void QVQuitMessageBoxDialog::onBtn_clicked()
{
    // Hides the dialog and makes exec() return 1, the value of QDialog::Accepted.
    done(1);
}

void QVQuitMessageBoxDialog::onBtn_2_clicked()
{
    // 0 equals QDialog::Rejected, so Escape gives the same result as Cancel.
    done(0);
}

void QVQuitMessageBoxDialog::setTitle(const QString &title)
{
    ui->label_title->setText(title);
}

void QVQuitMessageBoxDialog::setText(const QString &text)
{
    ui->label_contents->setText(text);
}

void QVQuitMessageBoxDialog::retranslateUi()
{
    // Only the buttons are set again, so the caller's title and message survive, unlike with the
    // form's function of the same name.
    ui->pushButton_ok->setText(tr("Yes"));
    ui->pushButton_cancel->setText(tr("Cancel"));
}

void QVQuitMessageBoxDialog::showEvent(QShowEvent *event)
{
    // Sized once when shown rather than on every paint.
    resize(1024, 720);
    QDialog::showEvent(event);
}

void QVQuitMessageBoxDialog::paintEvent(QPaintEvent *)
{
    QPixmap veil(1024, 720);
    // An alpha of 128 out of 255 is about half opaque. The panel is a child widget painted after
    // this, so the veil does not darken it.
    veil.fill(QColor(0, 0, 0, 128));
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawPixmap(rect(), veil);
}
