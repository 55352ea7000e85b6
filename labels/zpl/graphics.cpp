#include "labels/zpl/graphics.h"

#include "labels/zpl/text.h"

namespace zpl {

namespace {

// The hexadecimal form: G-Y repeat the next digit 1-19 times, g-z 20-400 times (counts add up);
// ',' ends the row with zeros, '!' with ones, ':' repeats the previous row.
QByteArray decodeHex(const QByteArray& data, int totalBytes, int bytesPerRow) {
    QByteArray out(totalBytes, '\0');
    const qsizetype nibbles = qsizetype(totalBytes) * 2;
    const qsizetype rowNibbles = qsizetype(bytesPerRow) * 2;
    qsizetype pos = 0;  // next nibble
    int repeat = 0;
    auto put = [&](int v) {
        if (pos >= nibbles) return;
        char& byte = out[pos / 2];
        byte = static_cast<char>((pos % 2 == 0) ? (uchar(byte) & 0x0F) | (v << 4) : (uchar(byte) & 0xF0) | v);
        ++pos;
    };
    for (char c : data) {
        if (pos >= nibbles) break;
        if (c >= 'G' && c <= 'Y') {
            repeat += c - 'G' + 1;
        } else if (c >= 'g' && c <= 'z') {
            repeat += (c - 'g' + 1) * 20;
        } else if (hexValue(c) >= 0) {
            for (int i = 0; i < std::max(1, repeat); ++i) put(hexValue(c));
            repeat = 0;
        } else if (c == ',' || c == '!') {
            const int fill = c == '!' ? 0xF : 0;
            const qsizetype rowEnd = (pos / rowNibbles + 1) * rowNibbles;
            while (pos < rowEnd && pos < nibbles) put(fill);
            repeat = 0;
        } else if (c == ':') {
            const qsizetype row = pos / rowNibbles;
            if (pos % rowNibbles == 0 && row > 0) {
                const qsizetype from = (row - 1) * bytesPerRow;
                for (qsizetype i = 0; i < bytesPerRow && pos < nibbles; ++i) {
                    put(uchar(out[from + i]) >> 4);
                    put(uchar(out[from + i]) & 0xF);
                }
            }
            repeat = 0;
        }
    }
    return out;
}

}  // namespace

QImage decodeGraphic(const QByteArray& data, int totalBytes, int bytesPerRow, QString& error) {
    if (totalBytes <= 0 || bytesPerRow <= 0 || totalBytes < bytesPerRow) {
        error = QStringLiteral("tamanho de gráfico inválido (%1 bytes, %2 por linha)").arg(totalBytes).arg(bytesPerRow);
        return {};
    }
    QByteArray bits;
    const QByteArray trimmed = data.trimmed();
    if (trimmed.startsWith(":Z64:") || trimmed.startsWith(":B64:")) {
        QByteArray payload = trimmed.mid(5);
        const qsizetype crc = payload.indexOf(':');
        if (crc >= 0) payload.truncate(crc);
        const QByteArray raw = QByteArray::fromBase64(payload);
        if (trimmed.startsWith(":Z64:")) {
            // qUncompress takes the expected size first, big-endian.
            QByteArray framed(4, '\0');
            framed[0] = char((totalBytes >> 24) & 0xFF);
            framed[1] = char((totalBytes >> 16) & 0xFF);
            framed[2] = char((totalBytes >> 8) & 0xFF);
            framed[3] = char(totalBytes & 0xFF);
            bits = qUncompress(framed + raw);
            if (bits.isEmpty()) {
                error = QStringLiteral("dados Z64 do gráfico não descomprimem");
                return {};
            }
        } else {
            bits = raw;
        }
        bits = bits.left(totalBytes);
        if (bits.size() < totalBytes) bits.append(QByteArray(totalBytes - bits.size(), '\0'));
    } else {
        bits = decodeHex(trimmed, totalBytes, bytesPerRow);
    }
    const int rows = totalBytes / bytesPerRow;
    QImage img(bytesPerRow * 8, rows, QImage::Format_Mono);
    img.setColorTable({qRgba(0, 0, 0, 0), qRgba(0, 0, 0, 255)});
    for (int y = 0; y < rows; ++y) memcpy(img.scanLine(y), bits.constData() + qsizetype(y) * bytesPerRow, size_t(bytesPerRow));
    return img;
}

}  // namespace zpl
