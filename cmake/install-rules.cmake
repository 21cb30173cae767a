# Installs the library, its headers, the programs and a CMake package, so that
# another project can say find_package(rainseries) and link rainseries::rainseries.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(rainseries_programs rainseries)
if(RAINSERIES_TOOLS)
    list(APPEND rainseries_programs rainseries-batch rainseries-check rainseries-fit)
endif()
install(TARGETS rainseries_library EXPORT rainseriesTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS ${rainseries_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The NetCDF writer's plugin, where the installed programs look for it
# (src/output/netcdf_plugin_loader.h): <libdir>/rainseries.
if(TARGET rainseries_netcdf_plugin)
    install(TARGETS rainseries_netcdf_plugin LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/rainseries)
endif()
install(DIRECTORY include/rainseries DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_BINARY_DIR}/include/rainseries/config.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/rainseries)

set(rainseries_config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/rainseries)
install(EXPORT rainseriesTargets NAMESPACE rainseries:: DESTINATION ${rainseries_config_dir})
configure_package_config_file(cmake/rainseriesConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/rainseriesConfig.cmake
                              INSTALL_DESTINATION ${rainseries_config_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/rainseriesConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/rainseriesConfig.cmake
              ${PROJECT_BINARY_DIR}/rainseriesConfigVersion.cmake
        DESTINATION ${rainseries_config_dir})
