// Build-time tool: writes the program's icon at the sizes desktops look for,
// each as <out>/<N>x<N>/apps/<name>.png, scaled from the one image the
// program carries. Whole multiples keep the pixels crisp; other sizes are
// smoothed, which reads better than uneven blocks.
#include <QDir>
#include <QImage>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s IMAGE OUTDIR NAME SIZE...\n", argv[0]);
        return 2;
    }
    QImage icon(QString::fromLocal8Bit(argv[1]));
    if (icon.isNull()) {
        std::fprintf(stderr, "%s: cannot read the image %s\n", argv[0], argv[1]);
        return 1;
    }
    icon = icon.convertToFormat(QImage::Format_ARGB32);
    for (int i = 4; i < argc; ++i) {
        int size = std::atoi(argv[i]);
        if (size <= 0) {
            std::fprintf(stderr, "%s: not a size: %s\n", argv[0], argv[i]);
            return 2;
        }
        bool whole = size % icon.width() == 0 && size % icon.height() == 0;
        QImage scaled = icon.scaled(size, size, Qt::IgnoreAspectRatio,
                                    whole ? Qt::FastTransformation : Qt::SmoothTransformation);
        QString dir = QStringLiteral("%1/%2x%2/apps").arg(QString::fromLocal8Bit(argv[2])).arg(size);
        QString file = QStringLiteral("%1/%2.png").arg(dir, QString::fromLocal8Bit(argv[3]));
        if (!QDir().mkpath(dir) || !scaled.save(file, "PNG")) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], qPrintable(file));
            return 1;
        }
    }
    return 0;
}
