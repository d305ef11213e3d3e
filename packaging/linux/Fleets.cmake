# The facts for fleets: an Ansible local fact and a facter external fact,
# each a small script that prints varnholt-report --json for its engine.
# They stay in share/varnholt until an administrator links them into the
# engine's facts folder (varnholt-report(1), FACTS FOR FLEETS).
install(PROGRAMS ${CMAKE_CURRENT_SOURCE_DIR}/linux/ansible/varnholt.fact DESTINATION share/varnholt/ansible)
install(PROGRAMS ${CMAKE_CURRENT_SOURCE_DIR}/linux/facter/varnholt DESTINATION share/varnholt/facter)
