# The longest tests that mostly wait (on a server's time-out, Drelk's cycle, a paced line),
# with the seconds they took on two cores: CTest starts them first, so that none is left to
# run alone at the end. The window tests are left out on purpose: they keep the processor
# busy, and started all at once they slow one another down (their display polls run longer).
# A test not named here starts in CTest's own order.
set_tests_properties([==[UploadRows.UploadsAtTheDefaultTimeOutArriveAndAStalledOneFailsAfterIt]==] PROPERTIES COST 230)
set_tests_properties([==[CmdLineJobRun.CutAndStalledDownloadsAreNeverFiledAndTheResumedOneIsFiledWhole]==] PROPERTIES COST 134)
set_tests_properties([==[YarnholtHostile.ARingLockHeldByAnotherProcessEndsTheClientWithinItsLimitWithATrueAnswer]==] PROPERTIES COST 77)
set_tests_properties([==[UploadsProperty.AMovingUploadArrivesAndAStalledOneFailsWithinItsBound]==] PROPERTIES COST 81)
set_tests_properties([==[UploadRows.AFileTheServersBufferHoldsWholeArrivesWhileTheServerReadsAndFailsOnceItStops]==] PROPERTIES COST 65)
set_tests_properties([==[UploadRows.AFileTheServersBufferHoldsWholeArrivesAtTheDefaultTimeOut]==] PROPERTIES COST 64)
set_tests_properties([==[ZmodemPeer.NoisyDownloadKeepsUpWithLrzsz]==] PROPERTIES COST 76)
set_tests_properties([==[DrelkProgram.UnreadablePlacesInTheInboxAreLoggedOnceWithTheReason]==] PROPERTIES COST 63)
set_tests_properties([==[CmdLineJobRun.ConversionThatFailsHasAStatusOfItsOwnAndOneThatWarnsEndsZero]==] PROPERTIES COST 61)
set_tests_properties([==[UploadRows.EveryMovingUploadArrivesAndAStalledOneFailsAfterItsTimeOut]==] PROPERTIES COST 57)
set_tests_properties([==[CmdLineJobRun.PostDownloadCommandThatFailsGivesTheProcessingStatus]==] PROPERTIES COST 56)
set_tests_properties([==[DrelkEndToEnd.OutputsStandOnlyBesideAFiledUFile]==] PROPERTIES COST 54)
set_tests_properties([==[YarnholtHostile.ClientsOfAMasterStoppedAfterItAcknowledgedSayTheirRequestsMayStillBeCarriedOut]==] PROPERTIES COST 52)
set_tests_properties([==[Filings/DrelkFilingFaultTable.EveryStepFailingOnceOrKilledLeavesBothSetsFiledWhole/Replacing  # GetParam() = true]==] PROPERTIES COST 50)
set_tests_properties([==[Filings/DrelkFilingFaultTable.EveryStepFailingOnceOrKilledLeavesBothSetsFiledWhole/First  # GetParam() = false]==] PROPERTIES COST 45)
set_tests_properties([==[YarnholtHostile.ClientsThatGiveUpOnAStoppedMasterBeforeItAcknowledgedAreNeverCarriedOut]==] PROPERTIES COST 45)
