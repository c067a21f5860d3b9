// The names of the IRX libraries' exports by index. Indexes a list leaves out take the defaults:
// 0 "start", 2 "shutdown", anything else no name; the "vblank" list covers indexes 0-9 itself
// and its library has no defaults.
#include "vemux/IopBios/IopFunctionNames.h"

#include <algorithm>
#include <span>

namespace {

struct NamedExport
{
  uint16_t index;
  const char* name;
};

constexpr NamedExport kCdvdman[] = {
  {4, "sceCdInit"}, {5, "sceCdStandby"}, {6, "sceCdRead"}, {7, "sceCdSeek"}, {8, "sceCdGetError"},
  {9, "sceCdGetToc"}, {10, "sceCdSearchFile"}, {11, "sceCdSync"}, {12, "sceCdGetDiskType"}, {13, "sceCdDiskReady"},
  {14, "sceCdTrayReq"}, {15, "sceCdStop"}, {16, "sceCdPosToInt"}, {17, "sceCdIntToPos"}, {21, "sceCdCheckCmd"},
  {22, "_sceCdRI"}, {24, "sceCdReadClock"}, {28, "sceCdStatus"}, {29, "sceCdApplySCmd"}, {37, "sceCdCallback"},
  {38, "sceCdPause"}, {39, "sceCdBreak"}, {40, "sceCdReadCDDA"}, {44, "sceCdGetReadPos"}, {45, "sceCdCtrlADout"},
  {46, "sceCdNop"}, {47, "_sceGetFsvRbuf"}, {48, "_sceCdstm0Cb"}, {49, "_sceCdstm1Cb"}, {50, "_sceCdSC"},
  {51, "_sceCdRC"}, {54, "sceCdApplyNCmd"}, {56, "sceCdStInit"}, {57, "sceCdStRead"}, {58, "sceCdStSeek"},
  {59, "sceCdStStart"}, {60, "sceCdStStat"}, {61, "sceCdStStop"}, {62, "sceCdRead0"}, {63, "_sceCdRV"},
  {64, "_sceCdRM"}, {66, "sceCdReadChain"}, {67, "sceCdStPause"}, {68, "sceCdStResume"}, {74, "sceCdPowerOff"},
  {75, "sceCdMmode"}, {77, "sceCdStSeekF"}, {78, "sceCdPOffCallback"}, {81, "_sceCdSetTimeout"},
  {83, "sceCdReadDvdDualInfo"}, {84, "sceCdLayerSearchFile"}, {112, "sceCdApplySCmd2"}, {114, "_sceCdRE"},
};
constexpr NamedExport kDeci2api[] = {
  {4, "sceDeci2Open"}, {5, "sceDeci2Close"}, {6, "sceDeci2ExRecv"}, {7, "sceDeci2ExSend"}, {8, "sceDeci2ReqSend"},
  {9, "sceDeci2ExReqSend"}, {10, "sceDeci2ExLock"}, {11, "sceDeci2ExUnLock"}, {12, "sceDeci2ExPanic"},
  {13, "sceDeci2Poll"}, {14, "sceDeci2ExPoll"}, {15, "sceDeci2ExRecvSuspend"}, {16, "sceDeci2ExRecvUnSuspend"},
  {17, "sceDeci2ExWakeupThread"}, {18, "sceDeci2ExSignalSema"}, {19, "sceDeci2ExSetEventFlag"},
};
constexpr NamedExport kEenetctl[] = {
  {4, "sceEENetCtlSetConfiguration"}, {5, "sceEENetCtlRegisterDialCnf"}, {6, "sceEENetCtlUnRegisterDialCnf"},
  {7, "sceEENetCtlSetDialingData"}, {8, "sceEENetCtlClearDialingData"},
};
constexpr NamedExport kEntDevm[] = {
  {4, "sceEENetDevAttach"}, {5, "sceEENetDevReady"}, {6, "sceEENetDevDetach"}, {7, "sceEENetSifAddCmdHandler"},
  {8, "sceEENetSifRemoveCmdHandler"}, {9, "sceEENetSifSendCmd"}, {10, "sceEENetSifBindRpc"},
  {11, "sceEENetSifCallRpc"}, {12, "sceEENetCheckWaitingDriverList"}, {13, "sceEENetCheckTerminatedDriverList"},
};
constexpr NamedExport kExcepman[] = {
  {4, "RegisterExceptionHandler"}, {5, "RegisterPriorityExceptionHandler"}, {6, "RegisterDefaultExceptionHandler"},
  {7, "ReleaseExceptionHandler"}, {8, "ReleaseDefaultExceptionHandler"},
};
constexpr NamedExport kHeaplib[] = {
  {4, "CreateHeap"}, {5, "DeleteHeap"}, {6, "AllocHeapMemory"}, {7, "FreeHeapMemory"}, {8, "HeapTotalFreeSize"},
};
constexpr NamedExport kIlink[] = {
  {0, "sce1394SetupModule"}, {2, "sce1394ReleaseModule"}, {4, "sce1394Initialize"}, {5, "sce1394Destroy"},
  {6, "sce1394Debug"}, {7, "sce1394ConfGet"}, {8, "sce1394ConfSet"}, {9, "sce1394ChangeThreadPriority"},
  {12, "sce1394UnitAdd"}, {13, "sce1394UnitDelete"}, {17, "sce1394GenerateCrc32"}, {18, "sce1394GenerateCrc16"},
  {19, "sce1394ValidateCrc16"}, {23, "sce1394SbControl"}, {24, "sce1394SbEnable"}, {25, "sce1394SbDisable"},
  {26, "sce1394SbReset"}, {27, "sce1394SbEui64"}, {28, "sce1394SbNodeId"}, {29, "sce1394SbNodeCount"},
  {30, "sce1394SbSelfId"}, {31, "sce1394SbGenNumber"}, {32, "sce1394SbPhyPacket"}, {33, "sce1394SbCycleTime"},
  {36, "sce1394EvAlloc"}, {37, "sce1394EvFree"}, {38, "sce1394EvWait"}, {39, "sce1394EvPoll"},
  {43, "sce1394PbAlloc"}, {44, "sce1394PbFree"}, {45, "sce1394PbGet"}, {46, "sce1394PbSet"},
  {50, "sce1394TrDataInd"}, {51, "sce1394TrDataUnInd"}, {55, "sce1394TrAlloc"}, {56, "sce1394TrFree"},
  {57, "sce1394TrGet"}, {58, "sce1394TrSet"}, {59, "sce1394TrWrite"}, {60, "sce1394TrWriteV"}, {61, "sce1394TrRead"},
  {62, "sce1394TrReadV"}, {63, "sce1394TrLock"}, {67, "sce1394CrEui64"}, {68, "sce1394CrGenNumber"},
  {69, "sce1394CrMaxRec"}, {70, "sce1394CrMaxSpeed"}, {71, "sce1394CrRead"}, {72, "sce1394CrCapability"},
  {73, "sce1394CrFindNode"}, {74, "sce1394CrFindUnit"}, {75, "sce1394CrInvalidate"},
};
constexpr NamedExport kIlsocket[] = {
  {0, "sceILsockModuleInit"}, {2, "sceILsockModuleReset"}, {4, "sceILsockInit"}, {5, "sceILsockReset"},
  {8, "sceILsockOpen"}, {9, "sceILsockClose"}, {10, "sceILsockBind"}, {11, "sceILsockConnect"},
  {12, "sceILsockSend"}, {13, "sceILsockSendTo"}, {14, "sceILsockRecv"}, {15, "sceILsockRecvFrom"},
  {18, "sceILsockHtoNl"}, {19, "sceILsockHtoNs"}, {20, "sceILsockNtoHl"}, {21, "sceILsockNtoHs"},
  {22, "sce1394GetCycleTimeV"},
};
constexpr NamedExport kInet[] = {
  {4, "sceInetName2Address"}, {5, "sceInetAddress2String"}, {6, "sceInetCreate"}, {7, "sceInetOpen"},
  {8, "sceInetClose"}, {9, "sceInetRecv"}, {10, "sceInetSend"}, {11, "sceInetAbort"}, {12, "sceInetRecvFrom"},
  {13, "sceInetSendTo"}, {14, "sceInetAddress2Name"}, {15, "sceInetControl"}, {16, "sceInetPoll"},
  {17, "sceInetNtohs"}, {18, "sceInetHtons"}, {19, "sceInetNtohl"}, {20, "sceInetHtonl"}, {21, "sceInetGet4u"},
  {22, "sceInetPut4u"}, {24, "sceInetGetInterfaceList"}, {25, "sceInetInterfaceControl"},
  {27, "sceInetGetRoutingTable"}, {28, "sceInetAddRouting"}, {29, "sceInetDelRouting"},
  {30, "sceInetGetNameServers"}, {31, "sceInetAddNameServer"}, {32, "sceInetDelNameServer"},
  {36, "sceInetChangeThreadPriority"}, {38, "sceInetGetLog"}, {39, "sceInetWaitInterfaceEvent"},
  {40, "sceInetSignalInterfaceEvent"}, {41, "sceInetAbortLog"},
};
constexpr NamedExport kInetctl[] = {
  {4, "sceInetCtlSetConfiguration"}, {5, "sceInetCtlUpInterface"}, {6, "sceInetCtlDownInterface"},
  {7, "sceInetCtlSetAutoMode"}, {8, "sceInetCtlRegisterEventHandler"}, {9, "sceInetCtlUnregisterEventHandler"},
  {10, "sceInetCtlGetState"}, {11, "sceInetCtlGetConfiguration"}, {12, "sceInetCtlSetDialingData"},
  {13, "sceInetCtlClearDialingData"},
};
constexpr NamedExport kIntrman[] = {
  {4, "RegisterIntrHandler"}, {5, "ReleaseIntrHandler"}, {6, "EnableIntr"}, {7, "DisableIntr"},
  {8, "CpuDisableIntr"}, {9, "CpuEnableIntr"}, {17, "CpuSuspendIntr"}, {18, "CpuResumeIntr"},
  {23, "QueryIntrContext"}, {24, "QueryIntrStack"}, {25, "iCatchMultiIntr"},
};
constexpr NamedExport kIoman[] = {
  {4, "open"}, {5, "close"}, {6, "read"}, {7, "write"}, {8, "lseek"}, {9, "ioctl"}, {10, "remove"}, {11, "mkdir"},
  {12, "rmdir"}, {13, "dopen"}, {14, "dclose"}, {15, "dread"}, {16, "getstat"}, {17, "chstat"}, {18, "format"},
  {20, "AddDrv"}, {21, "DelDrv"}, {23, "StdioInit"}, {25, "rename"}, {26, "chdir"}, {27, "sync"}, {28, "mount"},
  {29, "umount"}, {30, "lseek64"}, {31, "devctl"}, {32, "symlink"}, {33, "readlink"}, {34, "ioctl2"},
};
constexpr NamedExport kLibsd[] = {
  {2, "sceSdQuit"}, {4, "sceSdInit"}, {5, "sceSdSetParam"}, {6, "sceSdGetParam"}, {7, "sceSdSetSwitch"},
  {8, "sceSdGetSwitch"}, {9, "sceSdSetAddr"}, {10, "sceSdGetAddr"}, {11, "sceSdSetCoreAttr"},
  {12, "sceSdGetCoreAttr"}, {13, "sceSdNote2Pitch"}, {14, "sceSdPitch2Note"}, {15, "sceSdProcBatch"},
  {16, "sceSdProcBatchEx"}, {17, "sceSdVoiceTrans"}, {18, "sceSdBlockTrans"}, {19, "sceSdVoiceTransStatus"},
  {20, "sceSdBlockTransStatus"}, {21, "sceSdSetTransCallback"}, {22, "sceSdSetIRQCallback"},
  {23, "sceSdSetEffectAttr"}, {24, "sceSdGetEffectAttr"}, {25, "sceSdClearEffectWorkArea"},
  {26, "sceSdSetTransIntrHandler"}, {27, "sceSdSetSpu2IntrHandler"}, {28, "sceSdGetTransIntrHandlerArgument"},
  {29, "sceSdGetSpu2IntrHandlerArgument"}, {30, "sceSdStopTrans"}, {31, "sceSdCleanEffectWorkArea"},
  {32, "sceSdSetEffectMode"}, {33, "sceSdSetEffectModeParams"},
};
constexpr NamedExport kLoadcore[] = {
  {4, "FlushIcache"}, {5, "FlushDcache"}, {6, "RegisterLibraryEntries"}, {7, "ReleaseLibraryEntries"},
  {10, "RegisterNonAutoLinkEntries"}, {11, "QueryLibraryEntryTable"}, {12, "QueryBootMode"},
  {13, "RegisterBootMode"}, {27, "SetRebootTimeLibraryHandlingMode"},
};
constexpr NamedExport kModdelay[] = {
  {4, "sceMidiDelay_Init"}, {5, "sceMidiDelay_ATick"}, {6, "sceMidiDelay_Flush"},
};
constexpr NamedExport kModem[] = {
  {4, "sceModemRegisterDevice"}, {5, "sceModemUnregisterDevice"},
};
constexpr NamedExport kModhsyn[] = {
  {4, "sceHSyn_Init"}, {5, "sceHSyn_ATick"}, {6, "sceHSyn_Load"}, {7, "sceHSyn_VoiceTrans"},
  {8, "sceHSyn_SetReservVoice"}, {9, "sceHSyn_SetEffectAttr"}, {10, "sceHSyn_SetVolume"}, {11, "sceHSyn_GetVolume"},
  {12, "sceHSyn_AllNoteOff"}, {13, "sceHSyn_AllSoundOff"}, {14, "sceHSyn_ResetAllControler"},
  {15, "sceHSyn_SetVoiceStatBuffer"}, {16, "sceHSyn_SetDebugInfoBuffer"}, {17, "sceHSyn_GetChStat"},
  {18, "sceHSyn_SetOutputMode"}, {19, "sceHSyn_SESetMaxVoices"}, {20, "sceHSyn_SEAllNoteOff"},
  {21, "sceHSyn_SEAllSoundOff"}, {22, "sceHSyn_SERetrieveVoiceNumberByID"}, {23, "sceHSyn_MSGetVoiceStateByID"},
  {24, "sceHSyn_MSGetVoiceEnvelopeByID"}, {25, "sceHSyn_SERetrieveAllSEMsgIDs"}, {26, "sceHSyn_GetReservVoice"},
  {27, "sceHSyn_GetOutputMode"}, {28, "sceHSyn_Unload"},
};
constexpr NamedExport kModload[] = {
  {4, "ReBootStart"}, {5, "LoadModuleAddress"}, {6, "LoadModule"}, {7, "LoadStartModule"}, {8, "StartModule"},
  {9, "LoadModuleBufferAddress"}, {10, "LoadModuleBuffer"}, {16, "GetModuleIdList"}, {17, "ReferModuleStatus"},
  {18, "GetModuleIdListByName"}, {19, "LoadModuleWithOption"}, {20, "StopModule"}, {21, "UnloadModule"},
  {22, "SearchModuleByName"}, {23, "SearchModuleByAddress"}, {26, "SelfStopModule"}, {27, "SelfUnloadModule"},
  {28, "AllocLoadMemory"}, {29, "FreeLoadMemory"}, {30, "SetModuleFlags"},
};
constexpr NamedExport kModmidi[] = {
  {4, "sceMidi_Init"}, {5, "sceMidi_ATick"}, {6, "sceMidi_Load"}, {7, "sceMidi_SelectSong"},
  {8, "sceMidi_SongPlaySwitch"}, {9, "sceMidi_SongSetVolume"}, {10, "sceMidi_SongVolumeChange"},
  {11, "sceMidi_SongSetAbsoluteTempo"}, {12, "sceMidi_SongSetRelativeTempo"}, {13, "sceMidi_SongSetLocation"},
  {14, "sceMidi_SelectMidi"}, {15, "sceMidi_MidiPlaySwitch"}, {16, "sceMidi_MidiSetLocation"},
  {17, "sceMidi_MidiSetVolume"}, {18, "sceMidi_MidiVolumeChange"}, {19, "sceMidi_MidiSetAbsoluteTempo"},
  {20, "sceMidi_MidiGetAbsoluteTempo"}, {21, "sceMidi_MidiSetRelativeTempo"}, {22, "sceMidi_MidiGetRelativeTempo"},
  {23, "sceMidi_MidiSetUSecTempo"}, {24, "sceMidi_MidiGetUSecTempo"}, {25, "sceMidi_Unload"},
};
constexpr NamedExport kModmono[] = {
  {4, "sceMidiMono_Init"}, {5, "sceMidiMono_ATick"}, {6, "sceMidiMono_SetMono"},
};
constexpr NamedExport kModmsin[] = {
  {4, "sceMSIn_Init"}, {5, "sceMSIn_ATick"}, {6, "sceMSIn_Load"}, {7, "sceMSIn_PutMsg"}, {8, "sceMSIn_PutExcMsg"},
  {9, "sceMSIn_PutHsMsg"},
};
constexpr NamedExport kModsein[] = {
  {4, "sceSEIn_Init"}, {5, "sceSEIn_ATick"}, {6, "sceSEIn_Load"}, {7, "sceSEIn_PutMsg"}, {8, "sceSEIn_PutSEMsg"},
  {9, "sceSEIn_MakeNoteOn"}, {10, "sceSEIn_MakePitchOn"}, {11, "sceSEIn_MakeTimeVolume"},
  {12, "sceSEIn_MakeTimePanpot"}, {13, "sceSEIn_MakeTimePitch"}, {14, "sceSEIn_MakePitchLFO"},
  {15, "sceSEIn_MakeAmpLFO"}, {16, "sceSEIn_MakeAllNoteOff"}, {17, "sceSEIn_MakeAllNoteOffMask"},
  {18, "sceSEIn_MakeNoteOnZero"}, {19, "sceSEIn_MakePitchOnZero"},
};
constexpr NamedExport kModsesq[] = {
  {4, "sceSESq_Init"}, {5, "sceSESq_ATick"}, {6, "sceSESq_Load"}, {7, "sceSESq_SelectSeq"},
  {8, "sceSESq_UnselectSeq"}, {9, "sceSESq_SeqPlaySwitch"}, {10, "sceSESq_SeqGetStatus"},
  {11, "sceSESq_SeqIsInPlay"}, {12, "sceSESq_SeqIsDataEnd"}, {13, "sceSESq_SeqSetSEMsgID"},
  {14, "sceSESq_SeqTerminateVoice"},
};
constexpr NamedExport kModssyn[] = {
  {4, "sceSSyn_Init"}, {5, "sceSSyn_ATick"}, {6, "sceSSyn_Load"},
};
constexpr NamedExport kMsifrpc[] = {
  {4, "sceSifMInitRpc"}, {16, "sceSifMTermRpc"}, {17, "sceSifMEntryLoop"},
};
constexpr NamedExport kNetcnf[] = {
  {4, "sceNetCnfGetCount"}, {5, "sceNetCnfGetList"}, {6, "sceNetCnfLoadEntry"}, {7, "sceNetCnfAddEntry"},
  {8, "sceNetCnfDeleteEntry"}, {9, "sceNetCnfSetLatestEntry"}, {10, "sceNetCnfAllocMem"}, {11, "sceNetCnfInitIFC"},
  {12, "sceNetCnfLoadConf"}, {13, "sceNetCnfLoadDial"}, {14, "sceNetCnfMergeConf"}, {15, "sceNetCnfName2Address"},
  {16, "sceNetCnfAddress2String"}, {17, "sceNetCnfEditEntry"}, {18, "sceNetCnfDeleteAll"},
  {19, "sceNetCnfCheckCapacity"}, {20, "sceNetCnfConvA2S"}, {21, "sceNetCnfConvS2A"},
  {22, "sceNetCnfCheckSpecialProvider"}, {23, "sceNetCnfSetCallback"},
};
constexpr NamedExport kNetdev[] = {
  {4, "sceInetRegisterNetDevice"}, {5, "sceInetUnregisterNetDevice"}, {6, "sceInetAllocMem"}, {7, "sceInetFreeMem"},
  {8, "sceInetPktEnQ"}, {9, "sceInetPktDeQ"}, {10, "sceInetRand"}, {11, "sceInetPrintf"}, {12, "sceInetAllocPkt"},
  {13, "sceInetFreePkt"}, {14, "sceInetRegisterPPPoE"}, {15, "sceInetUnregisterPPPoE"},
};
constexpr NamedExport kScrtpad[] = {
  {4, "AllocScratchPad"}, {5, "FreeScratchPad"},
};
constexpr NamedExport kSdhd[] = {
  {4, "sceSdHdGetMaxProgramNumber"}, {5, "sceSdHdGetMaxSampleSetNumber"}, {6, "sceSdHdGetMaxSampleNumber"},
  {7, "sceSdHdGetMaxVAGInfoNumber"}, {8, "sceSdHdGetProgramParamAddr"}, {9, "sceSdHdGetProgramParam"},
  {10, "sceSdHdGetSplitBlockAddr"}, {11, "sceSdHdGetSplitBlock"}, {12, "sceSdHdGetSampleSetParamAddr"},
  {13, "sceSdHdGetSampleSetParam"}, {14, "sceSdHdGetSampleParamAddr"}, {15, "sceSdHdGetSampleParam"},
  {16, "sceSdHdGetVAGInfoParamAddr"}, {17, "sceSdHdGetVAGInfoParam"}, {18, "sceSdHdCheckProgramNumber"},
  {19, "sceSdHdGetSplitBlockCountByNote"}, {20, "sceSdHdGetSplitBlockAddrByNote"},
  {21, "sceSdHdGetSplitBlockByNote"}, {22, "sceSdHdGetSampleSetParamCountByNote"},
  {23, "sceSdHdGetSampleSetParamAddrByNote"}, {24, "sceSdHdGetSampleSetParamByNote"},
  {25, "sceSdHdGetSampleParamCountByNoteVelocity"}, {26, "sceSdHdGetSampleParamAddrByNoteVelocity"},
  {27, "sceSdHdGetSampleParamByNoteVelocity"}, {28, "sceSdHdGetVAGInfoParamCountByNoteVelocity"},
  {29, "sceSdHdGetVAGInfoParamAddrByNoteVelocity"}, {30, "sceSdHdGetVAGInfoParamByNoteVelocity"},
  {31, "sceSdHdGetSampleParamCountByVelocity"}, {32, "sceSdHdGetSampleParamAddrByVelocity"},
  {33, "sceSdHdGetSampleParamByVelocity"}, {34, "sceSdHdGetVAGInfoParamCountByVelocity"},
  {35, "sceSdHdGetVAGInfoParamAddrByVelocity"}, {36, "sceSdHdGetVAGInfoParamByVelocity"},
  {37, "sceSdHdGetVAGInfoParamAddrBySampleNumber"}, {38, "sceSdHdGetVAGInfoParamBySampleNumber"},
  {39, "sceSdHdGetSplitBlockNumberBySplitNumber"}, {40, "sceSdHdGetVAGSize"}, {41, "sceSdHdGetSplitBlockCount"},
  {42, "sceSdHdGetMaxSplitBlockCount"}, {43, "sceSdHdGetMaxSampleSetParamCount"},
  {44, "sceSdHdGetMaxSampleParamCount"}, {45, "sceSdHdGetMaxVAGInfoParamCount"}, {46, "sceSdHdModifyVelocity"},
  {47, "sceSdHdModifyVelocityLFO"}, {48, "sceSdHdGetValidProgramNumberCount"}, {49, "sceSdHdGetValidProgramNumber"},
  {50, "sceSdHdGetSampleNumberBySampleIndex"},
};
constexpr NamedExport kSdrdrv[] = {
  {4, "sceSdrChangeThreadPriority"}, {5, "sceSdrSetUserCommandFunction"},
};
constexpr NamedExport kSdsq[] = {
  {4, "sceSdSqGetMaxMidiNumber"}, {5, "sceSdSqGetMaxSongNumber"}, {6, "sceSdSqInitMidiData"},
  {7, "sceSdSqReadMidiData"}, {8, "sceSdSqInitSongData"}, {9, "sceSdSqReadSongData"},
  {10, "sceSdSqGetMaxCompTableIndex"}, {11, "sceSdSqGetCompTableOffset"}, {12, "sceSdSqGetCompTableDataByIndex"},
  {13, "sceSdSqGetNoteOnEventByPolyKeyPress"}, {14, "sceSdSqCopyMidiData"}, {15, "sceSdSqCopySongData"},
};
constexpr NamedExport kSifcmd[] = {
  {4, "sceSifInitCmd"}, {5, "sceSifExitCmd"}, {6, "sceSifGetSreg"}, {7, "sceSifSetSreg"}, {8, "sceSifSetCmdBuffer"},
  {10, "sceSifAddCmdHandler"}, {11, "sceSifRemoveCmdHandler"}, {12, "sceSifSendCmd"}, {13, "isceSifSendCmd"},
  {14, "sceSifInitRpc"}, {15, "sceSifBindRpc"}, {16, "sceSifCallRpc"}, {17, "sceSifRegisterRpc"},
  {18, "sceSifCheckStatRpc"}, {19, "sceSifSetRpcQueue"}, {20, "sceSifGetNextRequest"}, {21, "sceSifExecRequest"},
  {22, "sceSifRpcLoop"}, {23, "sceSifGetOtherData"}, {24, "sceSifRemoveRpc"}, {25, "sceSifRemoveRpcQueue"},
  {28, "sceSifSendCmdIntr"}, {29, "isceSifSendCmdIntr"},
};
constexpr NamedExport kSifman[] = {
  {5, "sceSifInit"}, {6, "sceSifSetDChain"}, {7, "sceSifSetDma"}, {8, "sceSifDmaStat"}, {29, "sceSifCheckInit"},
  {32, "sceSifSetDmaIntr"},
};
constexpr NamedExport kSpucodec[] = {
  {4, "sceSpuCodecEncode"},
};
constexpr NamedExport kStdio[] = {
  {4, "printf"}, {5, "getchar"}, {6, "putchar"}, {7, "puts"}, {8, "gets"}, {9, "fdprintf"}, {10, "fdgetc"},
  {11, "fdputc"}, {12, "fdputs"}, {13, "fdgets"}, {14, "vfdprintf"},
};
constexpr NamedExport kSysclib[] = {
  {4, "setjmp"}, {5, "longjmp"}, {6, "toupper"}, {7, "tolower"}, {8, "look_ctype_table"}, {9, "get_ctype_table"},
  {10, "memchr"}, {11, "memcmp"}, {12, "memcpy"}, {13, "memmove"}, {14, "memset"}, {15, "bcmp"}, {16, "bcopy"},
  {17, "bzero"}, {18, "prnt"}, {19, "sprintf"}, {20, "strcat"}, {21, "strchr"}, {22, "strcmp"}, {23, "strcpy"},
  {24, "strcspn"}, {25, "index"}, {26, "rindex"}, {27, "strlen"}, {28, "strncat"}, {29, "strncmp"}, {30, "strncpy"},
  {31, "strpbrk"}, {32, "strrchr"}, {33, "strspn"}, {34, "strstr"}, {35, "strtok"}, {36, "strtol"}, {37, "atob"},
  {38, "strtoul"}, {40, "wmemcopy"}, {41, "wmemset"}, {42, "vsprintf"}, {43, "strtok_r"},
};
constexpr NamedExport kSysmem[] = {
  {4, "AllocSysMemory"}, {5, "FreeSysMemory"}, {6, "QueryMemSize"}, {7, "QueryMaxFreeMemSize"},
  {8, "QueryTotalFreeMemSize"}, {9, "QueryBlockTopAddress"}, {10, "QueryBlockSize"}, {14, "Kprintf"},
};
constexpr NamedExport kThbase[] = {
  {4, "CreateThread"}, {5, "DeleteThread"}, {6, "StartThread"}, {7, "StartThreadArgs"}, {8, "ExitThread"},
  {9, "ExitDeleteThread"}, {10, "TerminateThread"}, {11, "iTerminateThread"}, {12, "DisableDispatchThread"},
  {13, "EnableDispatchThread"}, {14, "ChangeThreadPriority"}, {15, "iChangeThreadPriority"},
  {16, "RotateThreadReadyQueue"}, {17, "iRotateThreadReadyQueue"}, {18, "ReleaseWaitThread"},
  {19, "iReleaseWaitThread"}, {20, "GetThreadId"}, {21, "CheckThreadStack"}, {22, "ReferThreadStatus"},
  {23, "iReferThreadStatus"}, {24, "SleepThread"}, {25, "WakeupThread"}, {26, "iWakeupThread"},
  {27, "CancelWakeupThread"}, {28, "iCancelWakeupThread"}, {29, "SuspendThread"}, {30, "iSuspendThread"},
  {31, "ResumeThread"}, {32, "iResumeThread"}, {33, "DelayThread"}, {34, "GetSystemTime"}, {35, "SetAlarm"},
  {36, "iSetAlarm"}, {37, "CancelAlarm"}, {38, "iCancelAlarm"}, {39, "USec2SysClock"}, {40, "SysClock2USec"},
  {41, "GetSystemStatusFlag"}, {42, "GetThreadCurrentPriority"}, {43, "GetSystemTimeLow"}, {44, "ReferSystemStatus"},
  {45, "ReferThreadRunStatus"}, {46, "GetThreadStackFreeSize"}, {47, "GetThreadmanIdList"},
};
constexpr NamedExport kThevent[] = {
  {4, "CreateEventFlag"}, {5, "DeleteEventFlag"}, {6, "SetEventFlag"}, {7, "iSetEventFlag"}, {8, "ClearEventFlag"},
  {9, "iClearEventFlag"}, {10, "WaitEventFlag"}, {11, "PollEventFlag"}, {13, "ReferEventFlagStatus"},
  {14, "iReferEventFlagStatus"},
};
constexpr NamedExport kThfpool[] = {
  {4, "CreateFpl"}, {5, "DeleteFpl"}, {6, "AllocateFpl"}, {7, "pAllocateFpl"}, {8, "ipAllocateFpl"}, {9, "FreeFpl"},
  {11, "ReferFplStatus"}, {12, "iReferFplStatus"},
};
constexpr NamedExport kThmsgbx[] = {
  {4, "CreateMbx"}, {5, "DeleteMbx"}, {6, "SendMbx"}, {7, "iSendMbx"}, {8, "ReceiveMbx"}, {9, "PollMbx"},
  {11, "ReferMbxStatus"}, {12, "iReferMbxStatus"},
};
constexpr NamedExport kThsemap[] = {
  {4, "CreateSema"}, {5, "DeleteSema"}, {6, "SignalSema"}, {7, "iSignalSema"}, {8, "WaitSema"}, {9, "PollSema"},
  {11, "ReferSemaStatus"}, {12, "iReferSemaStatus"},
};
constexpr NamedExport kThvpool[] = {
  {4, "CreateVpl"}, {5, "DeleteVpl"}, {6, "AllocateVpl"}, {7, "pAllocateVpl"}, {8, "ipAllocateVpl"}, {9, "FreeVpl"},
  {11, "ReferVplStatus"}, {12, "iReferVplStatus"},
};
constexpr NamedExport kTimrman[] = {
  {4, "AllocHardTimer"}, {5, "ReferHardTimer"}, {6, "FreeHardTimer"}, {7, "SetTimerMode"}, {8, "GetTimerStatus"},
  {9, "SetTimerCounter"}, {10, "GetTimerCounter"}, {11, "SetTimerCompare"}, {12, "GetTimerCompare"},
  {16, "GetHardTimerIntrCode"}, {20, "SetTimerHandler"}, {21, "SetOverflowHandler"}, {22, "SetupHardTimer"},
  {23, "StartHardTimer"}, {24, "StopHardTimer"},
};
constexpr NamedExport kUsbd[] = {
  {4, "sceUsbdRegisterLdd"}, {5, "sceUsbdUnregisterLdd"}, {6, "sceUsbdScanStaticDescriptor"},
  {7, "sceUsbdSetPrivateData"}, {8, "sceUsbdGetPrivateData"}, {9, "sceUsbdOpenPipe"}, {10, "sceUsbdClosePipe"},
  {11, "sceUsbdTransferPipe"}, {12, "sceUsbdOpenPipeAligned"}, {13, "sceUsbdGetDeviceLocation"},
  {16, "sceUsbdChangeThreadPriority"}, {17, "sceUsbdGetReportDescriptor"}, {18, "sceUsbdMultiIsochronousTransfer"},
};
constexpr NamedExport kUsbmload[] = {
  {4, "sceUsbmlDisable"}, {5, "sceUsbmlEnable"}, {6, "sceUsbmlActivateCategory"}, {7, "sceUsbmlInactivateCategory"},
  {8, "sceUsbmlRegisterLoadFunc"}, {9, "sceUsbmlUnregisterLoadFunc"}, {10, "sceUsbmlLoadConffile"},
  {11, "sceUsbmlRegisterDevice"}, {12, "sceUsbmlChangeThreadPriority"},
};
constexpr NamedExport kVblank[] = {
  {0, "start"}, {1, ""}, {2, "shutdown"}, {3, ""}, {4, "WaitVblankStart"}, {5, "WaitVblankEnd"}, {6, "WaitVblank"},
  {7, "WaitNonVblank"}, {8, "RegisterVblankHandler"}, {9, "ReleaseVblankHandler"},
};

struct LibraryNames
{
  std::string_view library;
  std::span<const NamedExport> exports;
};

// Sorted by library name.
constexpr LibraryNames kLibraries[] = {
  {"cdvdman", kCdvdman},
  {"deci2api", kDeci2api},
  {"eenetctl", kEenetctl},
  {"ent_devm", kEntDevm},
  {"excepman", kExcepman},
  {"heaplib", kHeaplib},
  {"ilink", kIlink},
  {"ilsocket", kIlsocket},
  {"inet", kInet},
  {"inetctl", kInetctl},
  {"intrman", kIntrman},
  {"ioman", kIoman},
  {"libsd", kLibsd},
  {"loadcore", kLoadcore},
  {"moddelay", kModdelay},
  {"modem", kModem},
  {"modhsyn", kModhsyn},
  {"modload", kModload},
  {"modmidi", kModmidi},
  {"modmono", kModmono},
  {"modmsin", kModmsin},
  {"modsein", kModsein},
  {"modsesq", kModsesq},
  {"modssyn", kModssyn},
  {"msifrpc", kMsifrpc},
  {"netcnf", kNetcnf},
  {"netdev", kNetdev},
  {"scrtpad", kScrtpad},
  {"sdhd", kSdhd},
  {"sdrdrv", kSdrdrv},
  {"sdsq", kSdsq},
  {"sifcmd", kSifcmd},
  {"sifman", kSifman},
  {"spucodec", kSpucodec},
  {"stdio", kStdio},
  {"sysclib", kSysclib},
  {"sysmem", kSysmem},
  {"thbase", kThbase},
  {"thevent", kThevent},
  {"thfpool", kThfpool},
  {"thmsgbx", kThmsgbx},
  {"thsemap", kThsemap},
  {"thvpool", kThvpool},
  {"timrman", kTimrman},
  {"usbd", kUsbd},
  {"usbmload", kUsbmload},
  {"vblank", kVblank},
};

constexpr std::string_view kVblankLibrary = "vblank";

} // namespace

std::string_view iopHleImportFunctionName(std::string_view library, uint32_t index)
{
  const uint16_t number = static_cast<uint16_t>(index);
  const auto found = std::lower_bound(std::begin(kLibraries), std::end(kLibraries), library,
                                      [](const LibraryNames& entry, std::string_view name) { return entry.library < name; });
  if (found != std::end(kLibraries) && found->library == library)
  {
    for (const NamedExport& entry : found->exports)
    {
      if (entry.index == number)
        return entry.name;
    }
    if (library == kVblankLibrary)
      return {};
  }
  if (number == 0)
    return "start";
  if (number == 2)
    return "shutdown";
  return {};
}
