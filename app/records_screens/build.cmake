# The PDF report's fonts, copied at build time from the Debian font packages scripts/setup installs and
# compiled in as ":/assets/fonts/<family folder>/<file>". Liberation Sans stands in for the halden
# edition's Arial (same metrics), Roboto Condensed for the norvell edition's condensed face; the
# Japanese and Chinese fallbacks have TrueType outlines, which the PDF writer embeds as text.
set(_hc_report_fonts
    "Liberation_Sans:fonts-liberation2:truetype/liberation2/LiberationSans-Regular.ttf"
    "Liberation_Sans:fonts-liberation2:truetype/liberation2/LiberationSans-Bold.ttf"
    "Roboto_Condensed:fonts-roboto-unhinted:truetype/roboto/unhinted/RobotoCondensed-Regular.ttf"
    "Roboto_Condensed:fonts-roboto-unhinted:truetype/roboto/unhinted/RobotoCondensed-Bold.ttf"
    "Roboto:fonts-roboto-unhinted:truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf"
    "IPAGothic:fonts-ipafont-gothic:opentype/ipafont-gothic/ipag.ttf"
    "WenQuanYi_Micro_Hei:fonts-wqy-microhei:truetype/wqy/wqy-microhei.ttc"
    "Droid_Sans_Fallback:fonts-droid-fallback:truetype/droid/DroidSansFallbackFull.ttf")
set(_hc_report_fonts_qrc "<RCC>\n  <qresource prefix=\"/\">\n")
foreach(_entry ${_hc_report_fonts})
    string(REPLACE ":" ";" _parts ${_entry})
    list(GET _parts 0 _folder)
    list(GET _parts 1 _package)
    list(GET _parts 2 _file)
    set(_source /usr/share/fonts/${_file})
    if(NOT EXISTS ${_source})
        message(FATAL_ERROR "The report font ${_source} is missing: run scripts/setup (package ${_package})")
    endif()
    get_filename_component(_name ${_file} NAME)
    string(APPEND _hc_report_fonts_qrc "    <file alias=\"assets/fonts/${_folder}/${_name}\">${_source}</file>\n")
endforeach()
string(APPEND _hc_report_fonts_qrc "  </qresource>\n</RCC>\n")
set(_hc_report_fonts_qrc_file ${CMAKE_CURRENT_BINARY_DIR}/hc_report_fonts.qrc)
file(CONFIGURE OUTPUT ${_hc_report_fonts_qrc_file} CONTENT "${_hc_report_fonts_qrc}")
# About 17 MB: written straight into an object file rather than through a C++ array, and uncompressed, so
# an export reads them without inflating them first. The code names the resource (Q_INIT_RESOURCE), which
# keeps the linker from dropping the object out of the static library.
qt_add_big_resources(_hc_report_fonts_objects ${_hc_report_fonts_qrc_file} OPTIONS --no-compress)
target_sources(${HC_TARGET} PRIVATE ${_hc_report_fonts_objects})
