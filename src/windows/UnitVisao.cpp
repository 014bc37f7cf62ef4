/*
 * Builds the preview dialog for a finished ticket: a toolbar with close, printer choice, print and
 * save buttons above a read-only text area. The constructor fills any empty hook with the real
 * print system, save dialog or error handler, builds the widgets, wires the buttons and then calls
 * FormCreate, which lists the printers and reads the font size from the font file. setTicket fills
 * the text area, and print and save both read it back through lines() with fontFace_ and
 * fontSize(), so they output what is shown. Exceptions from the printer list, the font file,
 * printing and saving are caught and passed to the showError hook.
 */
#include "windows/UnitVisao.h"

#include <QFile>
#include <QFileDialog>
#include <QStyle>
#include <QTextBlock>
#include <QVBoxLayout>
#include <exception>

#include "output/QtPrinters.h"
#include "output/RtfWriter.h"
#include "output/TextHelpers.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/QtCodec.h"
#include "platform/QtGeneralError.h"
#include "platform/Text.h"

namespace gustel {

namespace {

constexpr int kInitialFontSize = 7;

// Makes a fixed-size push button with a standard style icon and adds it to the toolbar, which
// becomes its parent; autoDefault is off so the button does not become the dialog's default
// button.
QPushButton* toolButton(QToolBar* bar, const QString& caption, QStyle::StandardPixmap picture, int width) {
    auto* b = new QPushButton(bar->style()->standardIcon(picture), caption, bar);
    b->setFixedSize(width, 21);
    b->setIconSize(QSize(16, 16));
    b->setAutoDefault(false);
    bar->addWidget(b);
    return b;
}

QString askSaveFileName(QWidget* parent) {
    // One entry, described as "Arquivo Word (*.Doc)", listing the *.DOC files
    // whatever the letter case of their extension.
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilter(QStringLiteral("Arquivo Word (*.Doc) (*.DOC *.Doc *.doc)"));
    // A cancelled dialog, or one accepted with no file, gives an empty string, which BitBtn2Click
    // reads as a cancel.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
}

}  // namespace

TFormVisao::TFormVisao(QWidget* parent, Hooks hooks) : QDialog(parent), hooks_(std::move(hooks)) {
    // With no printers given, the window makes its own QtPrinters; ownPrinters_ keeps it alive for
    // as long as hooks_ points at it.
    if (!hooks_.printers) {
        ownPrinters_ = std::make_unique<gustel::QtPrinters>();
        hooks_.printers = ownPrinters_.get();
    }
    if (!hooks_.saveFileName) hooks_.saveFileName = askSaveFileName;
    if (!hooks_.showError) hooks_.showError = gustel::showGeneralError;

    setObjectName(QStringLiteral("FormVisao"));
    setWindowTitle(QStringLiteral("Visualizador Velmora"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    setGeometry(397, 117, 363, 240);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setFixedHeight(36);
    ToolBar1->setMovable(false);
    BitBtn1 = toolButton(ToolBar1, QStringLiteral("Sair"), QStyle::SP_DialogCloseButton, 62);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    ComboBox2 = new QComboBox(ToolBar1);
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    ComboBox2->setEditable(true);
    ComboBox2->setInsertPolicy(QComboBox::NoInsert);
    ComboBox2->setFixedWidth(161);
    ToolBar1->addWidget(ComboBox2);
    Imprimir = toolButton(ToolBar1, QStringLiteral("Imprimir"), QStyle::SP_FileIcon, 110);
    Imprimir->setObjectName(QStringLiteral("Imprimir"));
    BitBtn2 = toolButton(ToolBar1, QStringLiteral("Salvar"), QStyle::SP_DialogSaveButton, 80);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    layout->addWidget(ToolBar1);

    impcupom = new QTextEdit(this);
    impcupom->setObjectName(QStringLiteral("impcupom"));
    impcupom->setReadOnly(true);
    impcupom->setAcceptRichText(false);
    impcupom->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    impcupom->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The text area gets the initial size now, so it keeps a usable font even when FormCreate
    // fails to read one.
    impcupom->setFont(gustel::ticketFont(fontFace_, kInitialFontSize));
    layout->addWidget(impcupom, 1);

    connect(BitBtn1, &QPushButton::clicked, this, &TFormVisao::BitBtn1Click);
    connect(Imprimir, &QPushButton::clicked, this, &TFormVisao::ImprimirClick);
    connect(BitBtn2, &QPushButton::clicked, this, &TFormVisao::BitBtn2Click);

    setWindowState(Qt::WindowMaximized);
    // FormCreate runs last, once the combo box and text area exist, since it fills the one and
    // sets the other's font.
    FormCreate();
}

TFormVisao::~TFormVisao() = default;

void TFormVisao::showError(const std::string& text) { hooks_.showError(text); }

void TFormVisao::FormCreate() {
    // Cleared first so a repeated call does not list the printers twice.
    ComboBox2->clear();
    try {
        for (const std::string& name : hooks_.printers->names()) ComboBox2->addItem(gustel::toQString(name));
    } catch (const std::exception& e) {
        showError(e.what());
    }
    // The first printer is selected when any were listed; with none the index is -1, which
    // ImprimirClick passes on.
    ComboBox2->setCurrentIndex(ComboBox2->count() > 0 ? 0 : -1);

    try {
        const std::string path = gustel::paths::fontFile();
        // When the file is missing, Memo4 keeps the lines it already had; the size comes from its
        // first line.
        if (gustel::files::exists(path)) Memo4 = gustel::files::readLines(path);
        auto size = gustel::readInteger(gustel::text::lineAt(Memo4, 0));
        // A size that cannot be read, or is below one, falls back to 7: a first line of "0" or "x"
        // gives 7, and "9" gives 9.
        impcupom->setFont(gustel::ticketFont(fontFace_, size && *size >= 1 ? *size : kInitialFontSize));
    } catch (const std::exception& e) {
        // The text area keeps its initial size; the window opens all the same.
        showError(e.what());
    }
}

void TFormVisao::setTicket(const gustel::TicketBuffer& ticket) {
    QString text;
    // Lines are joined with '\n' and no trailing newline, so lines() gives back the same count:
    // three lines give two separators and three blocks.
    for (size_t i = 0; i < ticket.lines.size(); ++i) {
        if (i > 0) text += QLatin1Char('\n');
        text += gustel::toQString(ticket.lines[i]);
    }
    impcupom->setPlainText(text);
}

std::vector<std::string> TFormVisao::lines() const {
    std::vector<std::string> out;
    const QTextDocument* doc = impcupom->document();
    // An empty document gives no lines rather than one empty line from the single empty block
    // every QTextDocument has.
    if (doc->isEmpty()) return out;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) out.push_back(gustel::fromQString(b.text()));
    return out;
}

int TFormVisao::fontSize() const { return impcupom->font().pointSize(); }

void TFormVisao::BitBtn1Click() { close(); }

void TFormVisao::ImprimirClick() {
    // The selected entry's position; a typed name that is no entry of the list
    // selects none, which is the default printer.
    int position = ComboBox2->currentIndex();
    // After typing in the editable combo, the current text can differ from the item at its index;
    // the position then becomes -1.
    if (position >= 0 && ComboBox2->itemText(position) != ComboBox2->currentText()) position = -1;
    try {
        // The font face and size go with the lines so that the printout matches the preview.
        hooks_.printers->print(position, lines(), fontFace_, fontSize());
    } catch (const std::exception& e) {
        showError(e.what());
    }
}

void TFormVisao::BitBtn2Click() {
    const QString chosen = hooks_.saveFileName(this);
    // An empty name means the dialog was cancelled; nothing is written.
    if (chosen.isEmpty()) return;
    try {
        // The extension is always appended: "bill.doc" is saved as "bill.doc.doc".
        const std::string path = QFile::encodeName(chosen + QStringLiteral(".doc")).toStdString();
        // The RTF text is built from the same lines and font as the print.
        gustel::files::writeAllSafely(path, gustel::rtfDocument(lines(), fontFace_, fontSize()));
    } catch (const std::exception& e) {
        showError(e.what());
    }
}

void QtPreviewWindow::show(const TicketBuffer& ticket) {
    // The form lives on the stack: exec blocks until the user closes it, and the form is destroyed
    // when show returns.
    TFormVisao form(parent_);
    form.setTicket(ticket);
    form.exec();
}

}  // namespace gustel
