#include "app/listing.h"

#include "output/number_text.h"

void writeListingLine(std::string& out, const SunPath& path, int k)
{
    const RealLine line = realLine("", path.x[k], path.y[k], path.z[k], " \r\n");
    out.append(line.text, line.length);
}

void writeDateListing(std::string& out, const SunPath& path)
{
    for (int k = 0; k < kSampleCount; ++k) {
        writeListingLine(out, path, k);
    }
    out += "\r\n\r\n";
}
