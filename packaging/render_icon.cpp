// Renders one of the program's SVG pictures as a PNG at build time: the icon for the
// icon theme, and every picture for a build whose Qt has no SVG support (Windows):
//
//   lanxiu-render-icon INPUT.svg SIZE|WIDTHxHEIGHT OUTPUT.png
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <cstdio>
#include <optional>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: lanxiu-render-icon INPUT.svg SIZE|WIDTHxHEIGHT OUTPUT.png\n", stderr);
        return 2;
    }
    // No display is needed to paint into an image.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt looks into the user's runtime folder at start-up and warns where there is none
    // (a root shell, a build container); a private one for this run keeps the build quiet.
    std::optional<QTemporaryDir> runtime;
    if (!qEnvironmentVariableIsSet("XDG_RUNTIME_DIR") && runtime.emplace().isValid()) {
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime->path()));
    }
    QGuiApplication app(argc, argv);
    QSvgRenderer svg(QString::fromLocal8Bit(argv[1]));
    const QList<QByteArray> sides = QByteArray(argv[2]).split('x');
    const int width = sides.value(0).toInt();
    const int height = sides.size() > 1 ? sides.value(1).toInt() : width;
    if (!svg.isValid() || width <= 0 || height <= 0 || sides.size() > 2) {
        std::fprintf(stderr, "cannot render %s at %s px\n", argv[1], argv[2]);
        return 1;
    }
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    svg.render(&painter);
    painter.end();
    return image.save(QString::fromLocal8Bit(argv[3]), "PNG") ? 0 : 1;
}
