// Renders the desktop icon, drawn once as SVG, into the PNG sizes desktops
// look for first: FOLDER/<n>x<n>/apps/NAME.png for each size n.
//
//     render_icon ICON.svg FOLDER NAME SIZE...
#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::cerr << "usage: render_icon ICON.svg FOLDER NAME SIZE...\n";
        return 2;
    }
    // Declared first so that it outlives the drawing, images and streams below, which are
    // destroyed before JUCE shuts down.
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto drawing = juce::Drawable::createFromSVGFile(juce::File{juce::String(argv[1])});
    if (drawing == nullptr) {
        std::cerr << "render_icon: cannot read " << argv[1] << "\n";
        return 1;
    }
    const juce::File folder{juce::String(argv[2])};
    for (int a = 4; a < argc; ++a) {
        const int size = juce::String(argv[a]).getIntValue();
        // The last argument clears the image, so whatever the drawing leaves uncovered stays
        // transparent.
        juce::Image image(juce::Image::ARGB, size, size, true);
        juce::Graphics g(image);
        // `centred` scales the drawing to fit the square and keeps its proportions, so a 2:1
        // drawing at size 64 covers 64x32 in the middle.
        drawing->drawWithin(g, {0.0f, 0.0f, static_cast<float>(size), static_cast<float>(size)},
                            juce::RectanglePlacement::centred, 1.0f);
        const juce::File png = folder.getChildFile(juce::String(size) + "x" + juce::String(size))
                                   .getChildFile("apps").getChildFile(juce::String(argv[3]) + ".png");
        png.getParentDirectory().createDirectory();
        // A FileOutputStream on an existing file starts at its end, so an old icon left in place
        // would have the new one appended.
        png.deleteFile();
        juce::FileOutputStream out(png);
        if (!out.openedOk() || !juce::PNGImageFormat().writeImageToStream(image, out)) {
            std::cerr << "render_icon: cannot write " << png.getFullPathName() << "\n";
            return 1;
        }
    }
    return 0;
}
