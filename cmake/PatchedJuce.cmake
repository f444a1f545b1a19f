# The JUCE modules the build compiles: Debian's (found by find_package(JUCE)),
# copied into the build tree with our patches applied.  find_package(JUCE)
# still provides the CMake functions and the module targets; this file only
# points those targets' sources and include paths at the patched copy, so
# every JUCE compilation of the build (the plug-in's shared code and the test
# host's JUCE) sees the same patched modules, and the rest stays Debian's.
#
# Patches (each a unified diff relative to the modules folder, with a note on
# when to drop it):
#   vst3-input-mapping-by-reference.patch  JUCE 7.0.5: the VST3 wrapper
#       allocated on the audio thread on every process call.
#   vst3-oversized-host-blocks.patch  JUCE 7.0.5: a host block longer than
#       the host announced in setupProcessing() overran the VST3 wrapper's
#       scratch buffer and corrupted the heap before the plug-in was reached;
#       the wrapper now processes such a block in pieces of the announced
#       size, allocating nothing. Applies after the patch above. Drop it once
#       JUCE's wrapper guards such blocks itself.
#   linux-repaint-image-spans-window.patch  JUCE 7.0.5: a Linux window painted
#       into an image that started at each repaint's top-left corner, so what a
#       view keeps from one paint to the next (a rasterised shape) was made
#       again every frame; the image now spans the window.  Drop it once the
#       Linux peer paints into an image of a fixed origin.
#   linux-opaque-window-not-cleared.patch  JUCE 7.0.5: a Linux window cleared
#       every repainted rectangle before an opaque component painted all of it
#       anyway.  Applies after the patch above.  Drop it once the Linux peer
#       skips the clearing for opaque components.
#   linux-one-shm-report-per-repaint.patch  JUCE 7.0.5: a Linux window asked
#       the X server to report every blitted rectangle drawn, one event (and a
#       wake-up) per rectangle; only the last blit of a repaint asks now.
#       Applies after the image patch.  Drop it once the Linux peer asks for
#       one report a repaint.
#   linux-flush-after-blits.patch  JUCE 7.0.5: a Linux window left its blits
#       in the display's output buffer until some later call flushed it, so
#       their report came a vblank late and the window painted only every
#       second vblank.  Applies after the report patch.  Drop it once the
#       Linux peer flushes its blits.
#   stroke-joints-without-arctangents.patch  JUCE 7.0.5: every outer joint of
#       a curved stroke took two arctangents, also where no arc is added.
#       Drop it once PathStrokeHelpers skips them itself.

set(ORLIX_JUCE_PATCHES
    "${PROJECT_SOURCE_DIR}/cmake/juce-patches/vst3-input-mapping-by-reference.patch"
    "${PROJECT_SOURCE_DIR}/cmake/juce-patches/vst3-oversized-host-blocks.patch"
    "${PROJECT_SOURCE_DIR}/cmake/juce-patches/linux-repaint-image-spans-window.patch"
    "${PROJECT_SOURCE_DIR}/cmake/juce-patches/linux-opaque-window-not-cleared.patch"
    "${PROJECT_SOURCE_DIR}/cmake/juce-patches/linux-one-shm-report-per-repaint.patch"
    "${PROJECT_SOURCE_DIR}/cmake/juce-patches/linux-flush-after-blits.patch"
    "${PROJECT_SOURCE_DIR}/cmake/juce-patches/stroke-joints-without-arctangents.patch")

function(orlix_use_patched_juce_modules)
    set(original "${JUCE_MODULES_DIR}")
    set(patched_root "${CMAKE_BINARY_DIR}/juce-patched")
    set(patched "${patched_root}/modules")

    if(NOT JUCE_VERSION VERSION_EQUAL 7.0.5)
        message(FATAL_ERROR "The JUCE patches in cmake/juce-patches were made for JUCE 7.0.5, "
                            "found ${JUCE_VERSION}: check each one and update or drop it.")
    endif()

    # The copy is made again whenever the framework or a patch changes.
    set(fingerprint "${JUCE_VERSION};${original}")
    foreach(patch_file IN LISTS ORLIX_JUCE_PATCHES)
        file(SHA256 "${patch_file}" patch_hash)
        list(APPEND fingerprint "${patch_hash}")
    endforeach()
    set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ORLIX_JUCE_PATCHES})

    set(stamp_file "${patched_root}/patched.stamp")
    set(stamp "")
    if(EXISTS "${stamp_file}")
        file(READ "${stamp_file}" stamp)
    endif()

    if(NOT stamp STREQUAL "${fingerprint}")
        find_program(ORLIX_PATCH_PROGRAM patch REQUIRED)
        message(STATUS "Copying JUCE's modules to ${patched} and applying the patches")
        file(REMOVE_RECURSE "${patched_root}")
        file(MAKE_DIRECTORY "${patched_root}")
        file(COPY "${original}/" DESTINATION "${patched}")

        foreach(patch_file IN LISTS ORLIX_JUCE_PATCHES)
            execute_process(
                COMMAND "${ORLIX_PATCH_PROGRAM}" --batch --forward --quiet -p1 -d "${patched}" -i "${patch_file}"
                RESULT_VARIABLE result
                OUTPUT_VARIABLE output
                ERROR_VARIABLE output)
            if(NOT result EQUAL 0)
                file(REMOVE_RECURSE "${patched_root}")
                message(FATAL_ERROR "${patch_file} does not apply to ${original}:\n${output}")
            endif()
        endforeach()

        file(WRITE "${stamp_file}" "${fingerprint}")
    endif()

    # Point every JUCE target that find_package made at the copy.
    get_property(targets DIRECTORY "${PROJECT_SOURCE_DIR}" PROPERTY BUILDSYSTEM_TARGETS)
    set(properties INTERFACE_SOURCES INTERFACE_INCLUDE_DIRECTORIES INTERFACE_LINK_DIRECTORIES
                   INTERFACE_JUCE_MODULE_SOURCES INTERFACE_JUCE_MODULE_HEADERS INTERFACE_JUCE_MODULE_PATH)
    foreach(target IN LISTS targets)
        foreach(property IN LISTS properties)
            get_target_property(value ${target} ${property})
            if(value AND value MATCHES "${original}")
                string(REPLACE "${original}" "${patched}" value "${value}")
                set_property(TARGET ${target} PROPERTY ${property} "${value}")
            endif()
        endforeach()
    endforeach()

    set(JUCE_MODULES_DIR "${patched}" CACHE INTERNAL "The path to JUCE modules (patched copy)")
endfunction()

orlix_use_patched_juce_modules()
