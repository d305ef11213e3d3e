# What the programs, their version resources and the packages say about
# the project. The version itself is project(VERSION).
set(VARNHOLT_SUMMARY "Show the IPv4 configuration of every network adapter")
set(VARNHOLT_COPYRIGHT_YEAR 2026)
set(VARNHOLT_COPYRIGHT_HOLDER "The Varnholt developers")
set(VARNHOLT_COPYRIGHT "Copyright (c) ${VARNHOLT_COPYRIGHT_YEAR} ${VARNHOLT_COPYRIGHT_HOLDER}")
# SPDX name; the text is LICENSE.
set(VARNHOLT_LICENSE MIT)
# Release date of this version, for the package changelog and the AppStream
# release entry.
set(VARNHOLT_RELEASE_DATE 2026-12-15)
set(VARNHOLT_MAINTAINER "The Varnholt developers <dev@varnholt.invalid>")
# The AppStream component ID (reverse DNS of the project's web host) and the
# web address under which the AppStream screenshot is published. The project
# has no public host yet: both use the documentation domain example.org until
# it has one.
set(VARNHOLT_APP_ID org.example.varnholt)
set(VARNHOLT_WEB_URL https://varnholt.example.org)
