// The baseline of the start-up benchmark: a bare Qt dialog with the controls of
// Kivo's main dialog (push buttons, radio buttons in group boxes, a hidden edit
// field, a picture, a drop-down list, a text and a two-part status line), nothing else.
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget dialog(nullptr, Qt::Dialog);
    dialog.setWindowTitle("Kivo 1.0");
    dialog.setFixedSize(480, 224);
    int x = 30;
    for (const char* text : {"Start Map", "Generate Map", "About"}) {
        (new QPushButton(text, &dialog))->setGeometry(x, 24, 84, 28);
        x += 100;
    }
    (new QPushButton("Help", &dialog))->setGeometry(350, 140, 75, 22);
    auto* physics = new QGroupBox("Physic", &dialog);
    physics->setGeometry(30, 70, 150, 40);
    auto* mode = new QGroupBox("Mode", &dialog);
    mode->setGeometry(30, 118, 150, 45);
    (new QGroupBox("Mapname", &dialog))->setGeometry(190, 70, 126, 40);
    (new QRadioButton("VQ3", physics))->setGeometry(8, 16, 50, 18);
    (new QRadioButton("CPM", physics))->setGeometry(70, 16, 50, 18);
    (new QRadioButton("DeFRaG", mode))->setGeometry(8, 18, 65, 18);
    (new QRadioButton("FreeStyle", mode))->setGeometry(75, 18, 70, 18);
    auto* fastCaps = new QRadioButton("Fast Caps", &dialog);
    fastCaps->hide();
    (new QLineEdit(&dialog))->hide();
    auto* picture = new QLabel(&dialog);
    picture->setGeometry(316, 24, 153, 112);
    QPixmap logo(153, 112);
    logo.fill(Qt::darkGray);
    picture->setPixmap(logo);
    auto* chooser = new QComboBox(&dialog);
    chooser->setGeometry(192, 84, 120, 24);
    chooser->addItem("a map");
    (new QLabel("Press CTRL+ALT+S\nto generate map", &dialog))->setGeometry(200, 130, 110, 34);
    auto* part0 = new QLabel("Kivo", &dialog);
    part0->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    part0->setGeometry(0, 204, 200, 20);
    auto* part1 = new QLabel("Mapcount: 1 ", &dialog);
    part1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    part1->setGeometry(200, 204, 280, 20);
    dialog.show();
    return app.exec();
}
