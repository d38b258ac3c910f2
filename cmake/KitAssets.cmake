# The kit's embedded assets: the symbol icons, the two font families and their
# licences. They are copied into the build tree under the names the program
# looks them up by and compiled into pm_kit, so pictures never depend on what
# happens to be installed on the machine that runs the program.
set(PM_SYMBOLS_DIR "/usr/share/bootstrap-icons/svg" CACHE PATH
    "Folder of the icon set's SVG files (Debian: bootstrap-icons)")
set(PM_FONT_ROUNDED_DIR "/usr/share/fonts/truetype/quicksand" CACHE PATH
    "Folder holding Quicksand-Medium.ttf and Quicksand-Bold.ttf (Debian: fonts-quicksand)")
set(PM_FONT_MONO_DIR "/usr/share/fonts/truetype/jetbrains-mono" CACHE PATH
    "Folder holding JetBrainsMono-Regular.ttf (Debian: fonts-jetbrains-mono)")

# Sets <out_var> to the list of asset files, each carrying its resource alias.
function(pm_kit_assets out_var)
  set(_assets_src ${PROJECT_SOURCE_DIR}/src/Kit/assets)
  set(_out ${CMAKE_CURRENT_BINARY_DIR}/kit-assets)
  set(_files "")

  macro(_pm_embed source alias)
    if(NOT EXISTS "${source}")
      message(FATAL_ERROR "Missing interface asset ${source} (run tools/install-deps, or point "
                          "PM_SYMBOLS_DIR / PM_FONT_ROUNDED_DIR / PM_FONT_MONO_DIR at it)")
    endif()
    configure_file("${source}" "${_out}/${alias}" COPYONLY)
    set_source_files_properties("${_out}/${alias}" PROPERTIES QT_RESOURCE_ALIAS "${alias}")
    list(APPEND _files "${_out}/${alias}")
  endmacro()

  file(STRINGS ${_assets_src}/symbols/symbols.map _lines REGEX "^[^#]")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_assets_src}/symbols/symbols.map)
  foreach(_line IN LISTS _lines)
    string(REGEX REPLACE "[ \t]+" ";" _fields "${_line}")
    list(GET _fields 0 _name)
    list(GET _fields 1 _icon)
    if(_icon MATCHES "^own:(.+)$")
      set(_source ${_assets_src}/symbols/${CMAKE_MATCH_1}.svg)
    else()
      set(_source ${PM_SYMBOLS_DIR}/${_icon}.svg)
    endif()
    _pm_embed(${_source} symbols/${_name}.svg)
  endforeach()

  _pm_embed(${PM_FONT_ROUNDED_DIR}/Quicksand-Medium.ttf fonts/Quicksand-Medium.ttf)
  _pm_embed(${PM_FONT_ROUNDED_DIR}/Quicksand-Bold.ttf fonts/Quicksand-Bold.ttf)
  _pm_embed(${PM_FONT_MONO_DIR}/JetBrainsMono-Regular.ttf fonts/JetBrainsMono-Regular.ttf)
  foreach(_licence bootstrap-icons quicksand jetbrains-mono)
    _pm_embed(${_assets_src}/licenses/${_licence}.txt licenses/${_licence}.txt)
  endforeach()

  set(${out_var} ${_files} PARENT_SCOPE)
endfunction()
